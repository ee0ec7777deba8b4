// HTTP-style request lines of the server protocol and the reply readers.
// All reply tests are case-sensitive and treat the reply as bytes of a given
// length (a NUL-terminated text when the length is negative).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace netcommon {

// "Date: %a, %b %d %Y %H:%M:%S GMT\r\n" of the current UTC time (C locale),
// returned by value so that threads never share a buffer.
std::string GetHttpDate();
// The same line for a given time (tests and callers with their own clock).
std::string FormatHttpDate(time_t when);

// The request text. With a non-empty body the POST form:
//   "POST /%d/%d?%s HTTP/1.1 \r\n<date>Content-Length: %ld\r\n
//    Content-Type: text/html;charset=utf-8\r\nConnection:Keep-Alive\r\n
//    Version: QLVWeb6.14.0.1 20130731\r\n\r\n<body>"
// otherwise the GET form without the body lines. `dateLine` null = now.
std::string BuildHttpRequest(int mainType, int subType, const char* query, const char* body,
                             const char* dateLine = nullptr);
// Into a buffer: the text is cut to the buffer and always terminated. Returns
// the length written (0 for a null buffer or a size below 1).
int BuildHttpRequest(char* buffer, int bufferSize, int mainType, int subType, const char* query, const char* body,
                     const char* dateLine = nullptr);

int HasContentLength(const char* text);
// 1 when every character is a decimal digit (an empty text passes).
int IsDigitString(const char* text);
// Largest Content-Length value taken; a larger one reads as 0 (not a number).
constexpr long kMaxHttpContentLength = 1L << 30;
// The value between the first "Content-Length:" and the next "\r\n", blanks cut
// at both ends; 0 when missing, not all digits, or above the limit.
long GetContentLength(const char* text);
// 0 until "\r\n\r\n" has arrived; then 1 without "Content-Length:", else 1 only
// when `received` reaches header + 4 + content length.
int IsHttpReplyComplete(const char* text, int received);
// 0 when "HTTP/" does not occur (nothing written). Otherwise the status is 200
// when the status line reads "200 OK" and 400 for anything else (a body that
// contains "200 OK" is not a success); the body is the Content-Length bytes
// after the first blank line, bounded by the bytes held. Returns 1.
int ParseHttpReply(const char* text, int length, int* status, std::string* body);

}  // namespace netcommon
