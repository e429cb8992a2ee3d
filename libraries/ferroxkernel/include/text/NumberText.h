#pragma once
// Numbers from texts that carry their length (tag-container values are not terminated).

// An optional leading '-', digits and at most one '.'; any other character gives 0.
float ParseFloatN(const char* text, int length);
// An optional leading '-' and digits only, else 0. Values past 32 bits wrap.
int ParseIntN(const char* text, int length);
