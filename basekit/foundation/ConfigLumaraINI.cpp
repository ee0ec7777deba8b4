/*
 * Serves the numbered configuration store with fixed answers: readers return 0 or an empty string,
 * writers return 0 and keep nothing, and the set-up calls do nothing. The store owns a private
 * record without fields, made in its constructor, and no method here reads it.
 */
#include "ConfigLumaraINI.h"

// Stands ahead of the constructor and destructor because creating and deleting the record both
// need its complete type.
struct CConfigLumaraINI::Impl {};

// The file name stays a pointer, so the string behind it must outlive this entry.
CConfigInfo::CConfigInfo(uint32_t flags, const std::wstring& section, const std::wstring& key,
                         const std::wstring& value, int def, const std::wstring* file, int min, int max)
    : m_dwFlags(flags), m_strSection(section), m_strKey(key), m_strValue(value), m_nDefault(def),
      m_pFile(file), m_nMin(min), m_nMax(max) {}

CConfigLumaraINI::CConfigLumaraINI() : m_impl(std::make_unique<Impl>()) {}
CConfigLumaraINI::~CConfigLumaraINI() = default;
void CConfigLumaraINI::Init() {}
int CConfigLumaraINI::ReadIniInt(int) { return 0; }
int CConfigLumaraINI::WriteIniInt(int, int) { return 0; }
std::wstring CConfigLumaraINI::ReadIniStr(int) { return {}; }
int CConfigLumaraINI::WriteIniStr(int, const std::wstring&) { return 0; }
int CConfigLumaraINI::IsCheckNumRange(int) { return 0; }
int CConfigLumaraINI::ReadMaxInt(int) { return 0; }
int CConfigLumaraINI::ReadMinInt(int) { return 0; }
std::wstring CConfigLumaraINI::ReadIniStrEx(int, int) { return {}; }
int CConfigLumaraINI::WriteIniStrEx(int, int, const std::wstring&) { return 0; }
int CConfigLumaraINI::UpdateIniStr(int, const std::wstring&) { return 0; }
int CConfigLumaraINI::UpdateIniInt(int, int) { return 0; }
void CConfigLumaraINI::SaveINIToFile(const wchar_t*) {}
// Leaves the reference argument untouched, so the caller's pointer keeps its earlier value.
int CConfigLumaraINI::GetConfigInfo(int, const CConfigInfo*&) { return 0; }
void CConfigLumaraINI::CheckQlvClientIni(const std::wstring&, const std::wstring&) {}
void CConfigLumaraINI::SetTreeAttentionCfg(const std::wstring&) {}
std::wstring CConfigLumaraINI::GetFilePath(enumConfigFile) { return {}; }
