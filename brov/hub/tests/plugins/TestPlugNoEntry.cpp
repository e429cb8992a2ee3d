// A module that exports something, but not the plugin entry.
extern "C" __attribute__((visibility("default"))) int TestPlugNoEntryValue() { return 7; }
