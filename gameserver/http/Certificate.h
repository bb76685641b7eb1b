// What the operator must hear about the server's certificate before clients refuse it.
#pragma once
#include <ctime>
#include <string>

namespace gs {

// Empty when the certificate file is valid for at least the next 14 days; otherwise a
// sentence: unreadable, not valid yet, expired (with the date) or expiring soon.
std::string certificateWarning(const std::string& certFile, std::time_t now);

} // namespace gs
