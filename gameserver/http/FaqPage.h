// The support FAQ the client's FAQ button opens (its default faq address, /faq).
#pragma once
#include <string_view>

namespace gs {

std::string_view faqPage();

}  // namespace gs
