// The HTTP client of the push-to-talk information server and its requests.
#include <cjson/cJSON.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pwk.h"

// ---------------------------------------------------------------- reply reader
namespace {
std::string Lower(std::string s) {
    // tolower takes an int that must fit unsigned char or be EOF, so bytes above 0x7F are
    // converted first.
    for (char &c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
// Compares whole comma-separated entries, not substrings: "gzip, Chunked" is lowered and split
// into "gzip" and "chunked", so the token "chunked" matches, while "xchunked" would not. The token
// itself is not lowered, so callers pass it in lower case.
bool HasToken(const std::string &value, const char *token) {
    std::string v = Lower(value);
    size_t pos = 0;
    while (pos <= v.size()) {
        size_t c = v.find(',', pos);
        if (c == std::string::npos) c = v.size();
        if (Trim(v.substr(pos, c - pos)) == token) return true;
        pos = c + 1;
    }
    return false;
}
}  // namespace

// Assigning a fresh object puts the parse position, mode and flags back together, so a reply
// object can serve the next request.
void CPwkHttpReply::Reset() { *this = CPwkHttpReply(); }

// Reads the status line and the framing headers once the blank line has arrived. False means
// either that more bytes are needed or that the reply is bad; Feed tells the two apart by
// m_failed.
bool CPwkHttpReply::ParseHeader() {
    size_t e = m_in.find("\r\n\r\n");
    if (e == std::string::npos) {
        // The size limit is tested while the blank line is still missing, so a header that does
        // not end cannot keep collecting input.
        if (m_in.size() > kMaxHeader) Fail();
        return false;
    }
    m_headerLen = e + 4;
    std::string head = m_in.substr(0, e);
    size_t lineEnd = head.find("\r\n");
    std::string status = head.substr(0, lineEnd);
    // "HTTP/1.x NNN reason"
    if (strncasecmp(status.c_str(), "HTTP/", 5) != 0) {
        Fail();
        return false;
    }
    size_t sp = status.find(' ');
    // Three characters must follow the space. In "HTTP/1.1 200 OK" the space is at 8, so positions
    // 9 to 11 are read and m_status grows 2, 20, 200; "HTTP/1.1 20" has 11 characters, less than 8
    // + 4, and fails.
    if (sp == std::string::npos || sp + 4 > status.size()) {
        Fail();
        return false;
    }
    m_status = 0;
    for (size_t i = sp + 1; i < sp + 4; ++i) {
        if (status[i] < '0' || status[i] > '9') {
            Fail();
            return false;
        }
        m_status = m_status * 10 + (status[i] - '0');
    }
    bool chunked = false, haveLength = false;
    size_t length = 0;
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t le = head.find("\r\n", pos);
        if (le == std::string::npos) le = head.size();
        std::string line = head.substr(pos, le - pos);
        pos = le + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Lower(Trim(line.substr(0, colon)));
        std::string value = Trim(line.substr(colon + 1));
        if (name == "transfer-encoding") {
            if (HasToken(value, "chunked")) chunked = true;
        } else if (name == "content-length") {
            // At most 12 digits keeps the value well inside the range of strtoull, and the digit
            // test rules out signs and trailing text that strtoull would accept.
            if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos) {
                Fail();
                return false;
            }
            size_t v = size_t(strtoull(value.c_str(), nullptr, 10));
            // A repeated Content-Length is accepted if it gives the same number; two different
            // lengths leave the end of the body undefined, so the reply fails.
            if (haveLength && v != length) {
                Fail();
                return false;
            }
            haveLength = true;
            length = v;
        } else if (name == "connection") {
            if (HasToken(value, "close")) m_close = true;
        }
    }
    m_headerDone = true;
    // Any other status ends the reply here with an empty body. Finished is therefore not success,
    // and Exchange checks the status as well.
    if (m_status != 200) {
        m_finished = true;
        return true;
    }
    // Chunked framing wins over Content-Length when both are present, as HTTP/1.1 requires.
    if (chunked) {
        m_mode = kChunked;
        m_pos = m_headerLen;
    } else if (haveLength) {
        if (length > kMaxBody) {
            Fail();
            return false;
        }
        m_mode = kLength;
        m_length = length;
    } else if (m_close) {
        m_mode = kUntilClose;
    } else {
        // HTTP/1.1 without framing: the body ends with the connection.
        m_mode = kUntilClose;
    }
    return true;
}

// Walks m_in from m_pos with three states: 0 expects a size line, 1 the chunk data, 2 the trailer.
// For "5\r\nhello\r\n0\r\n\r\n" the size line moves m_pos to 3, the data step appends "hello" and
// moves it to 10, the zero size switches to state 2, and the empty line finishes the reply. When
// input runs out it returns with the state kept, and the next Feed resumes there.
bool CPwkHttpReply::ParseChunks() {
    for (;;) {
        if (m_chunkState == 1) {
            // Waits for the whole chunk plus its closing CRLF, so a chunk enters m_body in one
            // piece; for 5 bytes of data, 7 must be present.
            if (m_in.size() - m_pos < m_chunkLeft + 2) return true;
            if (m_in.compare(m_pos + m_chunkLeft, 2, "\r\n") != 0) {
                Fail();
                return false;
            }
            m_body.append(m_in, m_pos, m_chunkLeft);
            m_pos += m_chunkLeft + 2;
            m_chunkLeft = 0;
            m_chunkState = 0;
            continue;
        }
        size_t le = m_in.find("\r\n", m_pos);
        if (le == std::string::npos) {
            // A size or trailer line still without its CRLF after 4096 bytes fails the reply
            // instead of waiting for more.
            if (m_in.size() - m_pos > 4096) Fail();
            return !m_failed;
        }
        std::string line = m_in.substr(m_pos, le - m_pos);
        m_pos = le + 2;
        if (m_chunkState == 2) {
            if (line.empty()) {
                m_finished = true;
                return true;
            }
            continue;   // a trailer field
        }
        size_t semi = line.find(';');
        std::string size = Trim(semi == std::string::npos ? line : line.substr(0, semi));
        // Eight hex digits give at most FFFFFFFF, which fits unsigned long on all platforms. A
        // chunk extension is cut off before this test, so "1A;x=1" is read as 1A, which is 26.
        if (size.empty() || size.size() > 8 || size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Fail();
            return false;
        }
        size_t v = size_t(strtoul(size.c_str(), nullptr, 16));
        if (v == 0) {
            m_chunkState = 2;
            continue;
        }
        // The limit is tested against the announced size, before the chunk is waited for or
        // copied.
        if (m_body.size() + v > kMaxBody) {
            Fail();
            return false;
        }
        m_chunkLeft = v;
        m_chunkState = 1;
    }
}

// Takes the bytes in pieces of whatever size the socket gives and returns false once the reply has
// failed. Bytes arriving after the reply is finished are ignored.
bool CPwkHttpReply::Feed(const char *data, size_t n) {
    if (m_failed) return false;
    if (m_finished) return true;
    // m_in keeps the raw input, header and chunk size lines included, so all of that counts
    // towards this limit.
    if (m_in.size() + n > kMaxBody + kMaxHeader) {
        Fail();
        return false;
    }
    m_in.append(data, n);
    if (!m_headerDone && !ParseHeader()) return !m_failed;
    if (m_finished) return true;
    switch (m_mode) {
    case kChunked:
        ParseChunks();
        break;
    case kLength:
        // Bytes beyond the announced length stay in m_in and do not reach the body.
        if (m_in.size() >= m_headerLen + m_length) {
            m_body.assign(m_in, m_headerLen, m_length);
            m_finished = true;
        }
        break;
    case kUntilClose:
        if (m_in.size() - m_headerLen > kMaxBody) Fail();
        break;
    default:
        break;
    }
    return !m_failed;
}

// The end of the connection completes a reply only in the until-close mode. With a length or with
// chunks the reply stays unfinished, so a cut-off body is not taken for a whole one.
void CPwkHttpReply::PeerClosed() {
    if (m_failed || m_finished || !m_headerDone) return;
    if (m_mode == kUntilClose) {
        m_body.assign(m_in, m_headerLen, std::string::npos);
        m_finished = true;
    }
}

// ---------------------------------------------------------------- client
bool PwkPathIsSafe(const std::string &path) {
    // BuildRequest copies the path into the request line unchanged. A space there would end the
    // target early, and a CR or LF would start a new header line.
    if (path.empty() || path[0] != '/' || path.size() > 4095) return false;
    for (unsigned char c : path)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// Works byte by byte, so "a b" becomes "a%20b" and a two-byte UTF-8 character becomes two escapes.
// A null text gives an empty string.
std::string PwkQueryEscape(const char *text) {
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; ++p) {
        if (isalnum(*p) || *p == '-' || *p == '_' || *p == '.' || *p == '~') {
            out += char(*p);
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char t[4];
            snprintf(t, sizeof(t), "%%%02X", *p);
            out += t;
        }
    }
    return out;
}

std::string CPwkHttpClient::BuildRequest(const std::string &host, const std::string &path, size_t postLen,
                                         bool post) {
    std::string r = post ? "POST " : "GET ";
    r += path;
    r += " HTTP/1.1\r\nHost: ";
    r += host;
    // With keep-alive the server may hold the connection open after its answer, so the end of the
    // reply has to come from its framing where there is any.
    r += "\r\nConnection: keep-alive\r\n";
    if (post) r += "Content-Length: " + std::to_string(postLen) + "\r\n";
    r += "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; rv:27.0) Gecko/20100101 Firefox/27.0\r\n"
         "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
         "Cache-Control: max-age=0\r\n\r\n";
    return r;
}

// Drops the previous connection and reply, then connects. It must come before Exchange, which uses
// the socket and the request fields set here.
bool CPwkHttpClient::RequestNew(const char *host, int port, const std::string &path) {
    KVO_DBG("CPwkHttpClient[%08X]::GetHttpRequest", unsigned(uintptr_t(this)));
    CloseSocket(m_sock);
    m_reply.Reset();
    // The post body is forgotten here, so SetPostBody belongs between RequestNew and Exchange, as
    // in DoHttpReq.
    m_post = nullptr;
    m_postLen = 0;
    m_host = host ? host : "";
    m_port = port;
    m_path = path;
    if (!PwkPathIsSafe(path)) {
        KVO_ERR("CPwkHttpClient::RequestNew refused a path with spaces or control characters");
        return false;
    }
    for (unsigned char c : m_host)
        if (c <= 0x20 || c == 0x7F) return false;
    return TcpConnectWait(m_sock, m_host.c_str(), port, 5000, 0) == 0;
}

// Sends the request, reads until the reply is finished, failed, timed out or stopped, and closes
// the socket after reading. True requires a finished reply with status 200.
bool CPwkHttpClient::Exchange(const std::atomic<bool> *stop, const CKvoThread *thread) {
    auto stopped = [&] { return (stop && *stop) || (thread && thread->IsStop()); };
    std::string req = BuildRequest(m_host, m_path, m_postLen, m_post != nullptr);
    if (m_post) req.append(m_post, m_postLen);
    size_t sent = 0;
    while (sent < req.size() && !stopped()) {
        // A send may take part of the data, so sent advances by what was accepted and the loop
        // offers the rest, at most 65536 bytes at a time.
        int r = TcpSend(m_sock, req.data() + sent, int(std::min<size_t>(req.size() - sent, 65536)), 2000);
        if (r <= 0) return false;
        sent += size_t(r);
    }
    if (sent < req.size()) return false;
    uint64_t start = GetTick();
    char buf[10240];
    while (!stopped() && !m_reply.Finished() && !m_reply.Failed()) {
        // The timeout call gets a copy, so start keeps the moment reading began and the 30 seconds
        // cover the whole reply, not the gap between two reads.
        uint64_t mark = start;
        if (kvoTIMEIsTimeOut(mark, 30000)) break;
        int n = TcpRecv(m_sock, buf, int(sizeof(buf)), 2000);
        // Zero leaves without PeerClosed, so a body that ends with the connection is not accepted
        // here; a negative result does go through PeerClosed and can complete it.
        if (n == 0) break;
        if (n < 0) {
            m_reply.PeerClosed();
            break;
        }
        m_reply.Feed(buf, size_t(n));
        KVO_DBG("CPwkHttpClient[%08X]::ProcRecvData %d", unsigned(uintptr_t(this)), int(m_reply.Body().size()));
    }
    CloseSocket(m_sock);
    if (m_reply.Finished())
        KVO_DBG("CPwkHttpClient[%08X]::AnalyHttpBuffer CheckHttpFinished %d", unsigned(uintptr_t(this)), 1);
    return m_reply.Finished() && !m_reply.Failed() && m_reply.Status() == 200;
}

// ---------------------------------------------------------------- request
CPwkHttpReq::CPwkHttpReq() = default;

CPwkHttpReq::~CPwkHttpReq() { m_Thread.StopThread(); }

bool CPwkHttpReq::Start(const char *host, int port, const std::string &path) {
    m_host = host ? host : "";
    if (m_host.size() > 127) m_host.resize(127);
    m_path = path;
    m_port = port;
    if (!PwkPathIsSafe(m_path)) return false;
    // Lets the first attempt begin at once; DoHttpReq clears the flag, so later attempts are
    // spaced out. These fields are set before the thread starts because it reads them.
    m_bRunNow = true;
    m_lastAttempt = GetTick();
    return m_Thread.StartThread(&CPwkHttpReq::ReqProcess, this);
}

void CPwkHttpReq::SetCallback(int user, KVOPTT_HTTP_CALLBACK cb) {
    CKvoAutoLock lock(m_CbMutex);
    m_user = user;
    m_cb = cb;
}

void CPwkHttpReq::Close() {
    // The callback is removed before the stop request, so a result that arrives while the thread
    // winds down is not reported.
    SetCallback(0, nullptr);
    m_bClosed = true;
    m_Thread.RequestStop();
}

void CPwkHttpReq::SetUploadBody(const char *data, int len) {
    // A null pointer or a length of zero or less gives an empty body, and the request is still a
    // POST. The body belongs in place before Start, since the thread reads m_upload without a
    // lock.
    m_upload.assign(data ? data : "", data && len > 0 ? size_t(len) : 0);
    m_bUpload = true;
}

bool CPwkHttpReq::SetUploadFile(const char *path) {
    m_upload.clear();
    // Set before the file is opened, so after a failure the request would still be a POST with an
    // empty body; callers need the return value.
    m_bUpload = true;
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        KVO_ERR("CPwkHttpReq::SetUploadFile() cannot read the file");
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) m_upload.append(buf, n);
    // fread returns 0 both at the end of the file and on an error, and ferror tells which it was.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The mutex is held during the call, so SetCallback from another thread waits until a running
// callback has returned. The data pointers passed are valid for the length of the call.
void CPwkHttpReq::Callback(int kind, void *data) {
    CKvoAutoLock lock(m_CbMutex);
    if (m_cb) m_cb(kind, data, m_user);
}

// Failure is reported once, after the last attempt, and not at all when the thread is being
// stopped. With m_nAttempts at 3, attempts 0 and 1 fail quietly and attempt 2 sends
// KVOPTT_HTTP_FAILED.
int CPwkHttpReq::ReqProcess(void *self) {
    auto *r = static_cast<CPwkHttpReq *>(self);
    for (int i = 0; i < r->m_nAttempts && !r->m_Thread.IsStop(); ++i) {
        if (r->DoHttpReq()) return 0;
        if (i == r->m_nAttempts - 1 && !r->m_Thread.IsStop()) r->Callback(KVOPTT_HTTP_FAILED, nullptr);
    }
    return 0;
}

bool CPwkHttpReq::DoHttpReq() {
    // Without m_bRunNow an attempt waits until 15 seconds after the previous one began, in 100 ms
    // steps so that a stop is noticed quickly.
    while (!m_Thread.IsStop() && !m_bRunNow) {
        uint64_t mark = m_lastAttempt;
        if (kvoTIMEIsTimeOut(mark, 15000)) break;
        Sleep(100);
    }
    if (m_Thread.IsStop()) return false;
    m_bRunNow = false;
    m_lastAttempt = GetTick();
    KVO_INF("CPwkHttpReq::DoHttpReq() %s,%d, %s", m_host.c_str(), m_port, m_path.c_str());
    if (!m_Client.RequestNew(m_host.c_str(), m_port, m_path)) {
        KVO_ERR("CPwkHttpReq::DoHttpReq() RequestNew failed");
        return false;
    }
    if (m_bUpload) m_Client.SetPostBody(m_upload.data(), m_upload.size());
    if (!m_Client.Exchange(nullptr, &m_Thread)) {
        KVO_ERR("CPwkHttpReq::DoHttpReq() exchange failed, status %d", m_Client.Reply().Status());
        return false;
    }
    const std::string &body = m_Client.Reply().Body();
    KVO_DBG("CPwkHttpReq::DoHttpReq() GetReplyBody %d", int(body.size()));
    if (!m_bJson) {
        // False from the handler counts as a failed attempt, so the whole request is sent again if
        // attempts remain.
        if (!AnalyBuffResp(body.data(), int(body.size()))) return false;
    } else {
        cJSON *root = cJSON_ParseWithLength(body.data(), body.size());
        if (!root) {
            KVO_ERR("CPwkHttpReq::DoHttpReq() cJSON_Parse failed");
            return false;
        }
        bool ok = AnalyJsonResp(root);
        cJSON_Delete(root);
        if (!ok) return false;
    }
    Callback(KVOPTT_HTTP_FINISHED, nullptr);
    return true;
}

// ---------------------------------------------------------------- kinds
namespace {
// Accepts a number or a string of digits, since both forms are read: 7.9 gives 7, "12" gives 12,
// and a missing or other value gives 0. Numbers outside the int range are clamped because
// converting them directly is undefined, so 3000000000 gives 2147483647.
int JsonInt(cJSON *item, const char *name) {
    cJSON *v = cJSON_GetObjectItemCaseSensitive(item, name);
    if (cJSON_IsNumber(v)) {
        double d = v->valuedouble;
        if (d > 2147483647.0) return 2147483647;
        if (d < -2147483648.0) return int(-2147483647 - 1);
        return int(d);
    }
    if (cJSON_IsString(v) && v->valuestring) return int(strtol(v->valuestring, nullptr, 10));
    return 0;
}
// Clears the whole field first, so a missing text reads as empty. At most 63 bytes are copied,
// fewer if the field is smaller, and the result is terminated.
void JsonText(cJSON *item, const char *name, char *out, size_t size) {
    memset(out, 0, size);
    cJSON *v = cJSON_GetObjectItemCaseSensitive(item, name);
    if (cJSON_IsString(v) && v->valuestring) snprintf(out, size, "%.63s", v->valuestring);
}
}  // namespace

void PwkFillGroup(cJSON *item, tagKVOPttGroup &g) {
    memset(&g, 0, sizeof(g));
    g.nID = JsonInt(item, "ID");
    JsonText(item, "Name", g.szName, sizeof(g.szName));
    g.nCompanyID = JsonInt(item, "CompanyID");
    // The cast keeps the low eight bits, so 258 would be stored as 2.
    g.ucType = uint8_t(JsonInt(item, "Type"));
    g.nCreater = JsonInt(item, "Creater");
    JsonText(item, "Remarks", g.szRemarks, sizeof(g.szRemarks));
}

void PwkFillMember(cJSON *item, tagKVOPttMember &m) {
    memset(&m, 0, sizeof(m));
    m.nDispID = JsonInt(item, "DispID");
    m.nTerminalID = JsonInt(item, "TerminalID");
    JsonText(item, "DevIDNO", m.szDevIDNO, sizeof(m.szDevIDNO));
    JsonText(item, "Name", m.szName, sizeof(m.szName));
    m.ucStatus = uint8_t(JsonInt(item, "Status"));
    m.ucLevel = uint8_t(JsonInt(item, "Level"));
    m.ucTerminalType = uint8_t(JsonInt(item, "TerminalType"));
}

// Makes one callback per group, then DoHttpReq adds KVOPTT_HTTP_FINISHED. A missing or non-array
// "groups" counts as an empty list, not as a failure.
bool CPwkHttpGroupList::AnalyJsonResp(cJSON *root) {
    cJSON *arr = cJSON_GetObjectItemCaseSensitive(root, "groups");
    int n = cJSON_IsArray(arr) ? cJSON_GetArraySize(arr) : 0;
    for (int i = 0; i < n; ++i) {
        // Lives on the stack for one round, so a receiver that wants to keep the group has to copy
        // it.
        tagKVOPttGroup g;
        PwkFillGroup(cJSON_GetArrayItem(arr, i), g);
        Callback(KVOPTT_HTTP_GROUP, &g);
    }
    return true;
}

bool CPwkHttpGroupMember::AnalyJsonResp(cJSON *root) {
    cJSON *arr = cJSON_GetObjectItemCaseSensitive(root, "members");
    int n = cJSON_IsArray(arr) ? cJSON_GetArraySize(arr) : 0;
    for (int i = 0; i < n; ++i) {
        tagKVOPttMember m;
        PwkFillMember(cJSON_GetArrayItem(arr, i), m);
        Callback(KVOPTT_HTTP_MEMBER, &m);
    }
    return true;
}

CPwkHttpDownFile::CPwkHttpDownFile(const char *localPath) {
    // Sends DoHttpReq to AnalyBuffResp with the raw body instead of the JSON parser.
    m_bJson = false;
    if (localPath) snprintf(m_szLocal, sizeof(m_szLocal), "%s", localPath);
}

// Without a local path the body goes to the callback in memory; with one it is written to that
// file, replacing its content.
bool CPwkHttpDownFile::AnalyBuffResp(const char *data, int len) {
    if (!m_szLocal[0]) {
        tagKVOPttBuffer b;
        memset(&b, 0, sizeof(b));
        // Points into the reply held by m_Client, which the next RequestNew resets, so it must not
        // be kept after the callback.
        b.pData = data;
        b.nLength = len;
        Callback(KVOPTT_HTTP_BUFFER, &b);
        return true;
    }
    FILE *f = fopen(m_szLocal, "wb");
    if (!f) {
        KVO_ERR("CPwkHttpDownFile::AnalyBuffResp() fopen:%s failed", m_szLocal);
        return false;
    }
    bool ok = fwrite(data, 1, size_t(len), f) == size_t(len);
    // fclose comes first in the expression, so the file is closed even after a short write. Its
    // result counts because buffered data may be written only then.
    ok = fclose(f) == 0 && ok;
    return ok;
}
