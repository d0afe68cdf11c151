// The faces of the classes installed beside the vault server that this library calls for environment templates and
// the full-text filter. Only the methods called are named; the others hold their places in the method order. The
// repository's creator of such objects inside the vault server is the vault server's own interface
// (vaultsvc/KsRepositoryMaintenance.h).
#pragma once

#include <Base/Guid.h>
#include <Com/AutomationTypes.h>
#include <Com/StdAutomation.h>

struct IKSDocumentRepository;

// {B74E440F-2697-47D7-9D77-19F68C871F12}: loads a template file and applies it to an open vault.
inline constexpr IID IID_IKSEnvTemplate = {0xB74E440F, 0x2697, 0x47D7, {0x9D, 0x77, 0x19, 0xF6, 0x8C, 0x87, 0x1F, 0x12}};
// {B74E4410-2697-47D7-9D77-19F68C871F12}: the first two flags of a loaded template.
inline constexpr IID IID_IKSEnvTemplateInfo = {
    0xB74E4410, 0x2697, 0x47D7, {0x9D, 0x77, 0x19, 0xF6, 0x8C, 0x87, 0x1F, 0x12}};
// {03160532-85ED-435A-A2C3-29E93B2C9A1A}: the third flag.
inline constexpr IID IID_IKSEnvTemplateInfo2 = {
    0x03160532, 0x85ED, 0x435A, {0xA2, 0xC3, 0x29, 0xE9, 0x3B, 0x2C, 0x9A, 0x1A}};
// {45895870-0275-4225-8F16-5041757011C7}: exports a vault's environment.
inline constexpr IID IID_IKSEnvTemplateExport = {
    0x45895870, 0x0275, 0x4225, {0x8F, 0x16, 0x50, 0x41, 0x75, 0x70, 0x11, 0xC7}};
// {8C394B4F-B068-4038-A78B-5A7A32E6EE0E} and its face {C8548430-179A-4C6D-9059-FE69FCE48E01}.
inline constexpr CLSID CLSID_FullTextFilter = {
    0x8C394B4F, 0xB068, 0x4038, {0xA7, 0x8B, 0x5A, 0x7A, 0x32, 0xE6, 0xEE, 0x0E}};
inline constexpr IID IID_IKSFullTextFilter = {
    0xC8548430, 0x179A, 0x4C6D, {0x90, 0x59, 0xFE, 0x69, 0xFC, 0xE4, 0x8E, 0x01}};

struct IKSEnvTemplate : IDispatch {
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT ApplyTemplate(IKSDocumentRepository* repository) = 0;
  virtual HRESULT LoadTemplate(VARIANT file) = 0;
};

struct IKSEnvTemplateInfo : IDispatch {
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT Reserved12() = 0;
  virtual HRESULT get_FirstFlag(VARIANT_BOOL* flag) = 0;
  virtual HRESULT get_SecondFlag(VARIANT_BOOL* flag) = 0;
};

struct IKSEnvTemplateInfo2 : IDispatch {
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT Reserved12() = 0;
  virtual HRESULT Reserved13() = 0;
  virtual HRESULT Reserved14() = 0;
  virtual HRESULT get_ThirdFlag(VARIANT_BOOL* flag) = 0;
};

struct IKSEnvTemplateExport : IDispatch {
  virtual HRESULT ExportTemplate(LONG value, BSTR computer, BSTR dataStore, BSTR destination, BSTR* path) = 0;
};

struct IKSFullTextFilter : IUnknown {
  virtual HRESULT Run(BSTR path, LONG second, LONG third) = 0;
};
