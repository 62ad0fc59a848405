/*
 * Checks Platform::Library loading. Terminal-style names resolve to shared objects of the program
 * folder, and host paths are loaded where they point. Missing, empty or non-object files give
 * ModuleNotFound. A library still held is handed out again without its file being looked for.
 * Unload ends an object's hold, after which GetFunction reports InvalidHandle, while KeepLoaded
 * leaves the object in the process after its owner is gone. Tests needing vekzlib.so skip when
 * VEK_TEST_PROGRAM_DIR or the file is missing.
 */
#include "platform/Library.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Platform::Error;
using Platform::Library;

// The C library's maths library, by its host path.
std::wstring MathLibraryPath()
{
    Dl_info info{};
    // An empty result tells the caller that the maths library could not be opened.
    void* handle = ::dlopen("libm.so.6", RTLD_NOW);
    if (!handle)
        return {};
    void* cosine = ::dlsym(handle, "cos");
    std::wstring path;
    // dladdr reports the file holding the cos symbol; canonical resolves symbolic links into a
    // full path.
    if (cosine && ::dladdr(cosine, &info) && info.dli_fname) {
        std::string text = std::filesystem::canonical(info.dli_fname).string();
        // Each byte becomes one wide character.
        path.assign(text.begin(), text.end());
    }
    ::dlclose(handle);
    return path;
}

TEST(Library, FindsATerminalNameAsASharedObjectOfTheProgramFolder)
{
    // libvekplat itself lives in the program folder: "vekplat.dll" stands for it.
    for (const wchar_t* name : {L"vekplat.dll", L"VEKPLAT.DLL", L"vekplat", L"\\Windows\\vekplat.dll"}) {
        Platform::Result<Library> library = Library::Load(name);
        ASSERT_TRUE(library.Ok()) << Library::GetLastLoadError();
        EXPECT_TRUE(library->IsLoaded());
        // A missing symbol in a loaded library is ProcedureNotFound, while after Unload the same
        // call is InvalidHandle, so callers can tell the two apart.
        EXPECT_EQ(library->GetFunction("NoSuchFunction").GetError(), Error::ProcedureNotFound);
        library->Unload();
        EXPECT_FALSE(library->IsLoaded());
        EXPECT_EQ(library->GetFunction("NoSuchFunction").GetError(), Error::InvalidHandle);
    }
}

TEST(Library, MissingOrBrokenLibrariesAreError126)
{
    EXPECT_EQ(Library::Load(L"NoSuchLibrary.dll").GetError(), Error::ModuleNotFound);
    EXPECT_FALSE(Library::GetLastLoadError().empty());
    // An empty name fails the same way as a missing one.
    EXPECT_EQ(Library::Load(L"").GetError(), Error::ModuleNotFound);
    const std::filesystem::path junk = std::filesystem::temp_directory_path() / "vek-junk-library.so";
    // The file exists but is not an object file, and it still gives ModuleNotFound.
    std::ofstream(junk) << "not an object file";
    const std::string text = junk.string();
    EXPECT_EQ(Library::Load(std::wstring(text.begin(), text.end())).GetError(), Error::ModuleNotFound);
    std::filesystem::remove(junk);
}

TEST(Library, AHostPathIsLookedUpWhereItPoints)
{
    const std::wstring path = MathLibraryPath();
    ASSERT_FALSE(path.empty());
    Platform::Result<Library> library = Library::Load(path);
    ASSERT_TRUE(library.Ok()) << Library::GetLastLoadError();
    Platform::Result<void*> cosine = library->GetFunction("cos");
    ASSERT_TRUE(cosine.Ok());
    // Cast to cos's signature; cos(0) is exactly 1.
    auto function = reinterpret_cast<double (*)(double)>(cosine.Value());
    EXPECT_DOUBLE_EQ(function(0.0), 1.0);
    EXPECT_EQ(library->GetFunction("cos_is_not_here").GetError(), Error::ProcedureNotFound);
}

// A library loaded already is handed out again without its file being looked
// for: while one holder keeps it, a second load (by its name in any case)
// finds it even with its file gone; once every holder has unloaded it, its
// file is looked for again.
TEST(Library, ALibraryStillHeldIsNotLookedForAgain)
{
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    if (!folder)
        GTEST_SKIP() << "VEK_TEST_PROGRAM_DIR is not set";
    const std::filesystem::path original = std::filesystem::path(folder) / "vekzlib.so";
    if (!std::filesystem::exists(original))
        GTEST_SKIP() << "vekzlib.so is not built";
    // mkdtemp replaces XXXXXX in place with a unique name, so the copy lives in a folder of its
    // own and no earlier load of vekzlib.so can answer the lookups.
    std::string temporary = (std::filesystem::temp_directory_path() / "vek-library-XXXXXX").string();
    ASSERT_NE(::mkdtemp(temporary.data()), nullptr);
    const std::filesystem::path copy = std::filesystem::path(temporary) / "held.so";
    std::filesystem::copy_file(original, copy);
    const std::wstring name = Platform::Utf8ToWide(copy.string());

    Platform::Result<Library> first = Library::Load(name);
    ASSERT_TRUE(first.Ok()) << Library::GetLastLoadError();
    std::filesystem::remove(copy);
    Platform::Result<Library> second = Library::Load(name);
    ASSERT_TRUE(second.Ok()) << Library::GetLastLoadError();
    // Both objects give the same address for unzClose, so they share one loaded image.
    EXPECT_EQ(second->GetFunction("unzClose").Value(), first->GetFunction("unzClose").Value());
    const std::wstring otherCase = Platform::Utf8ToWide((copy.parent_path() / "HELD.so").string());
    EXPECT_TRUE(Library::Load(otherCase).Ok()) << "a name that differs in case only";
    Library moved = std::move(second.Value()); // the hold goes with the object
    first->Unload();
    // first is unloaded, but moved still holds the library, so this load succeeds with the file
    // already deleted.
    Platform::Result<Library> third = Library::Load(name);
    EXPECT_TRUE(third.Ok()) << "still held by the moved object";
    third->Unload();
    moved.Unload();
    // With third and moved unloaded too, no holder is left, so the deleted file is looked for and
    // the load fails.
    EXPECT_EQ(Library::Load(name).GetError(), Error::ModuleNotFound);
    std::filesystem::remove_all(temporary);
}

} // namespace

namespace {

// A library handed to the process stays loaded after its owner unloads it:
// dlopen with RTLD_NOLOAD finds it still there.
TEST(LibraryKeep, KeptLibraryOutlivesItsOwner)
{
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    if (!folder)
        GTEST_SKIP() << "VEK_TEST_PROGRAM_DIR is not set";
    const std::string path = std::string(folder) + "/vekzlib.so";
    // RTLD_NOLOAD only finds an object already loaded. If vekzlib.so were loaded before the test,
    // the final check would prove nothing.
    if (::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
        GTEST_SKIP() << "vekzlib.so is already loaded in this process";
    {
        // The terminal name vekzlib.dll resolves to vekzlib.so in the program folder.
        auto library = Platform::Library::Load(L"vekzlib.dll");
        if (!library)
            GTEST_SKIP() << "vekzlib.so is not built";
        // library is destroyed at the closing brace right after this call.
        library->KeepLoaded();
    }
    void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    // Releases the reference the NOLOAD probe took.
    if (still)
        ::dlclose(still);
}

} // namespace
