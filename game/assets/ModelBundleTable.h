// The fourteen character bundles, a … g with a motion bundle after each model bundle, in the
// order both model loaders keep them. Each loader names its fields alike (A_Url … G_Motion_Url,
// a_bundle … g_motion_bundle), so one table serves both:
//
//   auto urls = ModelUrlFields<Model_Down>();   // &Model_Down::A_Url, &Model_Down::A_Motion_Url, …
//   this->*urls[ModelBundleIndex("b_motion")] = address;
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace game {

inline constexpr std::size_t kModelBundleCount = 14;

inline constexpr std::array<std::string_view, kModelBundleCount> kModelBundleNames{
    "a",        "a_motion", "b",        "b_motion", "c",        "c_motion", "d",
    "d_motion", "e",        "e_motion", "f",        "f_motion", "g",        "g_motion"};

// The names as owned strings, for fields and maps keyed by std::string.
inline std::array<std::string, kModelBundleCount> ModelBundleNameStrings() {
    std::array<std::string, kModelBundleCount> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::string(kModelBundleNames[i]);
    return out;
}

// The position of a bundle name in the table; −1 for another name.
constexpr int ModelBundleIndex(std::string_view name) {
    for (std::size_t i = 0; i < kModelBundleNames.size(); ++i)
        if (kModelBundleNames[i] == name) return int(i);
    return -1;
}

// The address fields of C, in table order (member pointers).
template <class C> constexpr auto ModelUrlFields() {
    return std::array{&C::A_Url,        &C::A_Motion_Url, &C::B_Url,        &C::B_Motion_Url, &C::C_Url,
                      &C::C_Motion_Url, &C::D_Url,        &C::D_Motion_Url, &C::E_Url,        &C::E_Motion_Url,
                      &C::F_Url,        &C::F_Motion_Url, &C::G_Url,        &C::G_Motion_Url};
}

// The bundle fields of C, in table order: member pointers, or plain pointers where C keeps
// its bundles class-wide.
template <class C> constexpr auto ModelBundleFields() {
    return std::array{&C::a_bundle, &C::a_motion_bundle, &C::b_bundle, &C::b_motion_bundle,
                      &C::c_bundle, &C::c_motion_bundle, &C::d_bundle, &C::d_motion_bundle,
                      &C::e_bundle, &C::e_motion_bundle, &C::f_bundle, &C::f_motion_bundle,
                      &C::g_bundle, &C::g_motion_bundle};
}

} // namespace game
