// A module that carries a plugin list of its own, read by the automatic module scan.
extern "C" __attribute__((visibility("default"))) const char** PluginList() {
  static const char* texts[] = {
      "+Plugin=TestPlugList:listed:5A1E0002-0000-4000-8000-000000000002:4C414E80-BBDA-11d4-9AD7-0001025364B8",
      nullptr,
  };
  return texts;
}

extern "C" __attribute__((visibility("default"))) void BrovGetPlugins() {}
