#include "KsSectionConnection.h"

IExternalConnection* KsSectionConnection::Connection() {
  if (!connection_ && section_) section_.As(&connection_);
  return connection_.Get();
}

void KsSectionConnection::Add() {
  if (IExternalConnection* connection = Connection()) connection->AddConnection(EXTCONN_STRONG, 0);
}

void KsSectionConnection::Release() {
  if (IExternalConnection* connection = Connection()) connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
}
