#pragma once
// Printing the readme: words are laid out in lines no wider than nine tenths
// of the printable width and pages no taller than nine tenths of its height.
#include <array>
#include <string>
#include <string_view>

#include "platform/ui/dialogs.h"
#include "platform/ui/print_device.h"

// Asks for a printer and prints text as document name. false when the print
// dialog was cancelled or the printer failed.
bool PrintText(ui::DialogBackend& dialogs, std::string_view text, std::string_view document_name);
// The layout itself, on a given device.
bool PrintTextOn(ui::PrintDevice& device, std::string_view text, std::string_view document_name);

int GetStringWidth(std::string_view text, const std::array<int, 256>& widths);

// Successive calls return the runs of characters between delimiters;
// consecutive delimiters count as one. pos is advanced; false at the end.
bool NextToken(std::string_view text, size_t* pos, std::string_view delimiters, std::string_view* token);

float Sine(float x);
int MulDiv(int number, int numerator, int denominator);
