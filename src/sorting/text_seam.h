#pragma once
// The few mail-text services the item adders borrow from the Japanese text
// layer: width narrowing for numbers and the display name and bare address of
// an address field. They are reached only through these functions so that the
// sorting engine uses one implementation of each.
#include <string>
#include <string_view>

namespace orvx::sorting::seam {

// Full-width letters, digits and signs (and the ideographic space) as their
// half-width forms.
std::string narrow(std::string_view text);
// The display name of an address field ("山田 <a@b>" gives "山田").
std::string displayName(std::string_view address);
// The bare address of an address field ("山田 <a@b>" gives "a@b").
std::string mailAddress(std::string_view address);

}  // namespace orvx::sorting::seam
