// A plug-in library of some other service: it identifies itself, but not as a format module.
extern "C" const char* moduleIdentify(int which) {
    return which == 0 ? "Some Other Service" : "Form Image File Reader";
}

extern "C" void* newFeFileAnalyzer() {
    return nullptr;
}
