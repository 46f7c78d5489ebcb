#pragma once
// Outside libraries of other makers, loaded by name from the program's library folder
// (CDLL) while a routine needs them: looked up, called, released. On Linux a library
// written "NAME.DLL" is the shared object of that name in the folder (found without
// regard to case), or else "NAME.so" / "libname.so" beside it.
#include <QString>

#include <memory>

namespace pemk::core {

class OutsideLibrary {
public:
    // Loads the library now; see loaded() and loadResult().
    explicit OutsideLibrary(const QString& name, const QString& folder = {});
    ~OutsideLibrary();
    OutsideLibrary(const OutsideLibrary&) = delete;
    OutsideLibrary& operator=(const OutsideLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // What the load gave, as the earlier Windows loader reported it: 0 when the library
    // could not be loaded.
    long long loadResult() const { return handle_ ? 33 : 0; }
    const QString& name() const { return name_; }
    // The function's address; null when the library lacks it.
    void* symbol(const char* function) const;
    template <class F>
    F function(const char* name) const { return reinterpret_cast<F>(symbol(name)); }

    // The file a name stands for in a folder; empty when there is none.
    static QString locate(const QString& name, const QString& folder);

private:
    QString name_;
    void* handle_ = nullptr;
};

// "Error code: " + the load result + " loading " + the library name (alert box).
void showLoadFailure(const OutsideLibrary& lib);

} // namespace pemk::core
