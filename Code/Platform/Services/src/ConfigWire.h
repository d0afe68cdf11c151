// How a service's configuration and status travel in a WireMessage (both ends of run/svcctl use these):
// configuration: name type start errorControl imagePath displayName description objectName dependency...
// status: the nine numbers of SERVICE_STATUS_PROCESS in declaration order.
#pragma once

#include "WireMessage.h"
#include "manager/ServiceConfig.h"

#include <Services/Services.h>

void AddConfig(WireMessage* message, const ServiceConfig& config);
ServiceConfig ConfigFrom(const WireMessage& message, size_t first);
void AddStatus(WireMessage* message, const SERVICE_STATUS_PROCESS& status);
SERVICE_STATUS_PROCESS StatusFrom(const WireMessage& message, size_t first);
constexpr size_t kStatusFields = 9;
