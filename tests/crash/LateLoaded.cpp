// A library the crash program loads after the handler is installed: the dump lists it all the same.
extern "C" int CrashTestLateLoaded() {
    return 42;
}
