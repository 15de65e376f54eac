#pragma once
// For tests of PDF output: pictures to place and poppler's tools to read the files back.

#include <string>

#include "veltra/platform/pdf/pdf_document.h"

namespace veltra::platform::pdf::testing {

// A PNG picture of one colour.
Bytes solidPng(int width, int height, double red, double green, double blue);
// What a command prints, runs of blanks squeezed to one (tool columns vary).
std::string commandOutput(const std::string& command);
bool havePoppler();

}  // namespace veltra::platform::pdf::testing
