#pragma once
// The simulator installations recorded in the machine's registry, below HKEY_LOCAL_MACHINE
// "SOFTWARE\Velquin\Products\": one key per product class, below it one key per installed
// product holding text values ("ProductClass", "ExePath", "ProductBuild", "ProductName",
// "ProductInstallPath", "ProductLanguage", "DontShowError", "AutoSave", "AutoSaveDelay").
//
// One product is open at a time per process; none of these functions is thread-safe.
#include <cstddef>

#include "platform/Registry.h"

// Size of the text buffers of the product registry (paths, names, language codes).
inline constexpr size_t kProductTextSize = 260;

// The key below HKEY_LOCAL_MACHINE that holds the product classes.
inline constexpr const char* kProductsRootKey = "SOFTWARE\\Velquin\\Products\\";

// Lists the "ExePath" of every product below the class key whose "ProductClass" equals the
// filter without case (every product when the filter is empty); answers the count.
int EnumerateProducts(const char* classKeyName, const char* productClassFilter);
// The "ExePath" of the i-th product of the last list; empty outside it.
const char* GetListedProductExePath(int index);
// Opens the i-th product of the last list; closes the open product when i is outside it.
void OpenProductByIndex(int index);
// Opens the first product below the class key whose "ExePath" equals exePath without case
// (creating the products root and the class key when missing). No product is open without a
// match.
void OpenProductByExePath(const char* classKeyName, const char* productClassFilter, const char* exePath);
void CloseProduct();
// Forgets the list of the last enumeration, then closes the open product.
void ReleaseProductList();

// Getters of the open product; nothing happens when none is open. The text getters fill a
// buffer of kProductTextSize bytes (a missing value gives the empty text).
void GetProductName(char* name);
void GetProductInstallPath(char* installPath);
void GetProductLanguage(char* language);
void GetProductBuild(int& build);
void GetAutoSaveDelay(int& delay);
// True for "true", false for "false"; any other content leaves the output as it was.
void GetDontShowError(bool& dontShowError);
void GetAutoSave(bool& autoSave);

// Setters of the open product; nothing happens when none is open.
void SetDontShowError(bool dontShowError);
void SetAutoSave(bool autoSave);
void SetAutoSaveDelay(int delay);

// The open product's class key and product key name (null / empty when none is open), for
// the code that registers and prunes products.
platform::RegKey GetOpenProductClassKey();
const char* GetOpenProductKeyName();

// Writing the registry (the patch plug-in registers and prunes installations). The product key
// is the class key above: the first level below the products root.
// True when an entry below the open product key holds both values (without case).
bool FindProductEntry(platform::RegKey productKey, const char* productClass, const char* exePath);
// The lowest free entry number of the product key in decimal, in a block of 12 characters from
// the engine allocator (Brov::Alloc::Delete frees it). An entry name without leading digits
// counts as 0.
char* NewProductEntryName(platform::RegKey productKey);
// Records an installation: closes the open product, adds an entry with "ProductClass" and
// "ExePath" unless one holds them already, and opens that entry. An empty exePath only closes.
void RegisterProductKey(const char* productName, const char* productClass, const char* exePath);
// Deletes the entries of the product (of the class; every class when empty) whose "ExePath" is
// empty or names no existing regular file; leaves no product open.
void PruneProducts(const char* productName, const char* productClass);

// Chooses the newest installation of the class "FerroxClassic" whose install path equals
// installPathFilter without case (any when it is empty); when none matches, the first listed
// one. Its install path and language (never empty: "US" by default) are then kept.
void SelectNewestProduct(const char* installPathFilter, const char* productClassFilter);
const char* GetSelectedInstallPath();
const char* GetSelectedLanguage();

// Chooses the language ids for a two-letter language code (without case); a code outside the
// table is rewritten to "US" (when the buffer of codeSize bytes holds it) and gets English.
void SetLanguageLocale(char* code, size_t codeSize);
// The chosen primary language and sublanguage ids.
int GetLanguagePrimaryId();
int GetLanguageSubId();
// Gives the calling thread the locale of the chosen language, which selects the language of
// the program's resources.
void ApplyThreadLocale();
