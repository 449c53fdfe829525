#pragma once
// Cart-line templates: a template describes the lines of one ordered product
// as literal texts and placeholders "<@name@>". The compiler turns the
// template in effect (SortingEngine::strKartTemplate) into KartLine entries;
// the matcher takes body lines that fit a template line and appends one item
// per placeholder, named after it and valued with the text in its place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorting/engine.h"

namespace orvx::sorting {

// Built-in templates of the shop layouts (lines joined by CR LF).
extern const std::string kRakutenKartTemplate;
extern const std::string kUniKartKartTemplate;
extern const std::string kYahooKartTemplate;

// Replaces every run of blanks (half-width or full-width) by one half-width
// blank, in place.
void S_CollapseBlanks(std::string& text);

// Compiles engine.strKartTemplate into engine.udtKartLines. True when at
// least one template line holds a placeholder; an empty template gives false
// and leaves the compiled lines as they were.
bool F_ParseKartItem(SortingEngine& engine);

// Offers one body line to the matcher. `line` has its blank runs collapsed in
// place; on a match the placeholder items are appended to `items`. `lines`
// are all lines of the body and `index` the line's position among them (for
// the neighbour test). With `testOnly` set (the engine's setup mode) a
// matching line is taken but adds no item. Throws orvx::Error kErrCartLine
// when a matched line's literals do not stand in the template's order.
bool F_KartMatchLine(SortingEngine& engine, std::string& line, ItemList& items,
                     const std::vector<std::string>& lines, std::size_t index,
                     std::uint8_t testOnly);

// The template line a (collapsed) body line matches, or -1.
int F_FindKartLine(const SortingEngine& engine, const std::string& line,
                   const std::vector<std::string>& lines, std::size_t index);

// The neighbour test of template line t for body line `index`.
bool F_CheckKartLine(const SortingEngine& engine, const std::vector<std::string>& lines,
                     std::size_t index, int t);

// Appends the placeholder names of template lines a + 1 to b - 1 with empty
// values.
void S_AddSkippedKartNames(const SortingEngine& engine, int a, int b, ItemList& items);

}  // namespace orvx::sorting
