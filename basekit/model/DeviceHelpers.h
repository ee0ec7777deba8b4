// Device, channel and file helpers between the host and the vehicle model.
//   GetChannelString(devId, mask)   names of the device's channels whose bit (i mod 32)
//                                   is set, joined with ","; empty when the registry
//                                   holds no device of the id (CModelPeers::FindDvsDeviceByID).
//   GetDevAndChnName(idno, chn, name, chnName)  1 with the vehicle's name and the
//                                   channel's name when a vehicle owns the device
//                                   (CModelPeers::FindVehicleFromDev), else 0, outputs untouched.
//   GetVRKey(a, b, c)               "a-b-c"; the record form uses its first three ints.
//   GetDownFilePath(root, file)     root + "<name>(<device>)/<yyyy>-<mm>-<dd>/", created
//                                   with its parents. <name> is the owner vehicle's name,
//                                   or the device number when no vehicle owns it. Both
//                                   come from server data, so each is made a safe single
//                                   folder name (see SafePathComponent) and the result is
//                                   checked to lie under the root; a root without a
//                                   final separator gets "/". The path is returned even
//                                   when the folder could not be made (created tells).
//   GetFileName(path)               the last component after the last "\" or "/", with
//                                   ":" replaced by "-"; "." and ".." become "-" and "--".
//   IsFileEixt(path, size)          size 0; 0 when the path does not exist; else 1, with
//                                   size the file's length when it opens for reading
//                                   (a folder: 1 with size 0).
//   CheckQlvConfigPath(folder)      1 when the folder existed; else creates it (and its
//                                   parents) and returns 0.
//   OnIsRegistOCX(clsid)            ActiveX controls do not exist on this platform: 0.
//   SafePathComponent(text)         the text as one folder name: control characters,
//                                   "/", "\", ":", "*", "?", "\"", "<", ">", "|" and "%"
//                                   become "%XX" (their code), a name of only dots has
//                                   its dots encoded, at most 120 characters are kept.
#pragma once

#include <cstdint>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/records/GPSFile.h"
#include "basekit/foundation/text/TextHelpers.h"

class CDevFunc;

#ifndef FLEET_TAG_PREVIEWPARAM_DEFINED
#define FLEET_TAG_PREVIEWPARAM_DEFINED
// The host's preview (live-view) parameter record; only its first three ints are read here.
struct _tagPreviewParam_S {
    int nParam1;
    int nParam2;
    int nParam3;
};
#endif

BASEKIT_API std::wstring GetChannelString(int devId, int mask);
BASEKIT_API int GetDevAndChnName(const wchar_t* devIdno, int channel, std::wstring& name, std::wstring& channelName);
BASEKIT_API std::wstring GetVRKey(int a, int b, int c);
BASEKIT_API std::wstring GetVRKey(const _tagPreviewParam_S& param);
BASEKIT_API std::wstring GetDownFilePath(const wchar_t* root, const _tagGPSFile* file, bool* created = nullptr);
BASEKIT_API std::wstring GetFileName(const std::wstring& path);
BASEKIT_API int IsFileEixt(const wchar_t* path, unsigned long& size);
BASEKIT_API int CheckQlvConfigPath(const wchar_t* folder);
BASEKIT_API int OnIsRegistOCX(const wchar_t* classId);
BASEKIT_API int OnIsRegistOCX(const GUID& guid);
BASEKIT_API std::wstring SafePathComponent(const std::wstring& text);
