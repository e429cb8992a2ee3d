#pragma once
// Code lists and category expressions. A code list is a text of codes separated by ';' ("BD;IND;ACTV",
// "1950;1960", "big;boy"), read only up to its first '|'; codes compare byte for byte. An expression
// is alternatives separated by '|', each a run of terms separated by ';', a term being a code that a
// leading '-' negates ("TX;-ENV", "BD|TR"). The matching works on the texts in place.
#include "brov/base/String.h"

// One term of an expression (it ends at ';', '|' or the end) against a list; a null list holds no
// code.
bool KELCategoryListHasCode(const char* list, const char* term);
// The expression against the list. An empty expression, or an empty alternative, matches every list.
bool KELCategoryListMatches(const char* list, const char* expression);
// o_list = listA followed by each code of listB that it does not hold yet (listB is read up to its
// first '|'), as KELCategoryListHasCode tells, looked up through a KELCategoryListBuilder. listB
// and o_list are never the same object.
void KELAppendCategoryList(const Brov::String& listA, const Brov::String& listB, Brov::String& o_list);
// Free text to a keyword list: separators (blank, tab, CR, LF, quotes, comma, parentheses, '_', '|')
// become one ';' per run, letters A-Z become lower case; a trailing separator leaves a trailing ';'.
void KELTextToKeywordList(const Brov::String& text, Brov::String& keywords);
// The characters before the first ';' or '|'; empty for a null list.
Brov::String KELFirstCategoryCode(const char* list);
