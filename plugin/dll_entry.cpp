// The Windows library's entry routine. Load and unload need no work of our
// own (the language runtime's start-up and shut-down run around this), so
// every process and thread attach and detach succeeds.
extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;
}
