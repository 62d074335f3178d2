// The small layer that stands in for the operating-system services the program needs.
// Purpose-named functions only; every failure leaves its reason in errno, which the
// program reads as "the last system error".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- System error -------------------------------------------------------------------------------
// The calling thread's last system error (errno), as the unsigned 32-bit value a result code carries.
uint32_t LastSystemError();
void SetLastSystemError(int error);

// ---- Executable --------------------------------------------------------------------------------
// Full path of the running executable (from /proc/self/exe), UTF-8.
std::optional<std::string> ExecutablePath();

// The folder for the user's settings files: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. Nothing when neither is known.
std::optional<std::string> UserConfigDirectory();

// ---- Dynamic libraries -------------------------------------------------------------------------
// A loaded shared library. Unloads on destruction unless released with Leak().
class DynamicLibrary {
  public:
    static std::optional<DynamicLibrary> Load(const std::string& path);
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    void* Symbol(const char* name) const;
    // Keeps the library loaded for the rest of the process.
    void Leak() { handle_ = nullptr; }

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// ---- File limits -------------------------------------------------------------------------------
// The largest file this process may write (its file-size resource limit), in bytes.
uint64_t LargestFileAllowed();
// Whether a system error says a write went past the largest file the file system can hold.
bool IsFileTooLarge(uint32_t systemError);

// ---- GUIDs -------------------------------------------------------------------------------------
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};
// A new random (version 4) GUID from the kernel's random source.
bool NewGuid(Guid& guid);

// ---- Locale ------------------------------------------------------------------------------------
// The user's default locale name in BCP-47 form (language, optional script, region, joined by "-"),
// from the first non-empty of LC_ALL, LC_MESSAGES and LANG. None for "C", "POSIX" or nothing.
std::optional<std::string> UserLocaleName();
// The same conversion for one POSIX locale name ("sr_RS@latin" -> "sr-Latn-RS").
std::optional<std::string> LocaleNameFromPosix(std::string_view posixName);

// ---- Settings files ----------------------------------------------------------------------------
// A sectioned settings file ("[Section]" lines, "Key=Value" lines, ";" or "#" comments).
// Section and key names compare without regard to ASCII case; values are trimmed.
//
// Copies the value, or the default when the file, section or key is missing, into `out`
// (at most out.size() - 1 characters and a terminator) and returns the count of characters copied.
size_t ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::span<char> out);
// The value read as a decimal integer (leading digits after an optional sign), or the default
// when the key is missing. A value without leading digits reads as 0.
int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue);

// ---- Registry store ----------------------------------------------------------------------------
// A plain-text stand-in for the machine-wide registry (see RegistryStore.cpp for its format).
// Its path is $NIMBREL_REGISTRY, else /etc/nimbrel/registry. A missing store file reads as an
// ordinary Windows 10 client machine with nothing installed.
std::string RegistryStorePath();

enum RegistryValueType : uint32_t { kRegistryString = 1, kRegistryDword = 4 };

class RegistryKey {
  public:
    // Opens a key of the machine-wide hive ("SOFTWARE\\Microsoft\\..."). Fails with errno ENOENT
    // when the key does not exist, or with the errno of reading the store.
    static std::optional<RegistryKey> Open(std::u16string_view subKey);

    // Returns 0, or an errno-style status: ENOENT when the value does not exist, ERANGE when `data`
    // is too small for it. With `data` null only the size is reported. Strings come back as
    // UTF-16 with their terminator, dwords as 4 bytes; `size` is in bytes.
    int QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const;

  private:
    struct Value {
        std::u16string name;
        uint32_t type;
        std::u16string text;
        uint32_t dword;
    };
    std::u16string path_;
    std::vector<Value> values_;
};

// The Windows NT version the registry store describes ("CurrentMajorVersionNumber" and
// "CurrentMinorVersionNumber", or "CurrentVersion" as "major.minor"), else 10.0.
// Fails (false, errno set) only when the store exists but cannot be read.
bool ReadNtVersion(uint32_t& major, uint32_t& minor);
// The system directory the store describes ("SystemRoot" + "\\System32"), else C:\Windows\System32.
std::optional<std::u16string> SystemDirectory();

// ---- Interface language ------------------------------------------------------------------------
// The catalogue name (the folder below the catalogue directory, "de_DE") of a Windows locale
// identifier; only the low 16 bits count. None for an identifier without a catalogue name here.
std::optional<std::string> CatalogueNameForLocaleId(uint32_t localeId);
// Makes the language of `localeId` (low 16 bits) the one gettext chooses catalogues for, whatever
// the environment's locale variables say: the stand-in for the user-interface thread's locale,
// process-wide here. An identifier without a catalogue name counts as English (1033). UI thread,
// before any other thread exists.
void SetThreadLocale(uint32_t localeId);
// The identifier last set (1033 before any).
uint32_t GetThreadLocale();
// Applies the last choice again: the toolkit's initialisation resets the C library's locale from
// the environment, after which gettext may ignore the choice. The caller then re-selects its text
// domain so that gettext forgets what it has cached.
void ReapplyThreadLocale();

// ---- Instance lock -----------------------------------------------------------------------------
// A lock named across the user's processes, held until it is destroyed or the process ends in any
// way (also by SIGKILL); a child process does not inherit it.
class InstanceLock {
  public:
    // Takes the lock `name` for the calling user. Returns the lock when this process now holds it;
    // none with errno EEXIST when another process holds it, or another errno when it cannot be
    // made at all.
    static std::optional<InstanceLock> Create(std::string_view name);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

// ---- Windows of the desktop (X11: platform/X11Window.cpp, library nimbrel_x11) -----------------
// Finds a top-level window whose title (_NET_WM_NAME, UTF-8) is exactly `title` on the user's
// display and brings it forward: back to its normal state when minimised or maximised, raised and
// activated. False when there is no display or no such window.
bool ShowWindowByTitle(std::string_view title);

// ---- Component model ---------------------------------------------------------------------------
// The process-wide initialisation and security steps of the component model, which nothing needs
// here: they succeed (return a non-negative status) so that the start-up keeps its order and codes.
int32_t InitializeComponentModel();
int32_t InitializeComponentSecurity();
void UninitializeComponentModel();

// ---- ASCII text helpers -----------------------------------------------------------------------
// Compares without regard to the case of ASCII letters; nothing else is normalised.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
// The text without leading and trailing blanks, tabs and line ends.
std::string_view TrimBlanks(std::string_view text);

// ---- Text conversion ---------------------------------------------------------------------------
// Converts into a fixed array with its terminator; the units after it are zero. Fails (returns
// nullopt, leaves `out` all zero, errno EINVAL or ERANGE) when the input is empty, is not valid
// UTF-8/UTF-16, or does not fit together with the terminator. Never truncates.
// Returns the number of units written, without the terminator.
std::optional<size_t> Utf8ToUtf16(std::string_view in, std::span<char16_t> out);
std::optional<size_t> Utf16ToUtf8(std::u16string_view in, std::span<char> out);
// Unbounded forms; nullopt on invalid input. An empty input gives an empty result.
std::optional<std::u16string> Utf8ToUtf16(std::string_view in);
std::optional<std::string> Utf16ToUtf8(std::u16string_view in);
// The platform's wide text (wchar_t, UTF-32 here) to and from UTF-8; nullopt on invalid input.
std::optional<std::wstring> Utf8ToWide(std::string_view in);
std::optional<std::string> WideToUtf8(std::wstring_view in);
// Length of a terminated UTF-16 text within at most `capacity` units.
size_t Utf16Length(const char16_t* text, size_t capacity);

// ---- Desktop ----------------------------------------------------------------------------------
// Hands an address (web address or local path, UTF-8) to the desktop's default handler (xdg-open)
// as one argument, never through a shell. The handler runs on its own; it is not waited for.
// False when it could not be started.
bool OpenWithDefaultHandler(const std::string& address);
// The lenient mode, for text taken as it comes (pages, records on their way to the screen):
// whatever is not valid becomes U+FFFD instead of failing the whole text.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// One code point of UTF-8 at `i`, advancing past it; a malformed, overlong or surrogate sequence
// gives U+FFFD and advances one byte. `i` must be inside the text.
char32_t NextUtf8CodePoint(std::string_view text, size_t& i);
// A record's UTF-16 field (up to its terminator or the field's end) as UTF-8; an unpaired
// surrogate becomes U+FFFD. Fixed arrays convert to the span by themselves.
std::string FieldToUtf8(std::span<const char16_t> field);

}  // namespace platform
