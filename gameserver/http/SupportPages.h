// The small pages the client's support buttons open at their default addresses: the FAQ
// (/faq), the support centre (/support) and the social page (/social).
#pragma once
#include <optional>
#include <string_view>

namespace gs {

// The page at `path`; nullopt for any other path.
std::optional<std::string_view> supportPage(std::string_view path);

} // namespace gs
