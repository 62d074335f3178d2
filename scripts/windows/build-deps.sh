#!/usr/bin/env bash
# Builds the libraries Nimbrel links on Windows x64 (FOX 1.6, OpenSSL 3.0, libcurl, htmlcxx and
# gettext's libintl), static, with Debian's mingw-w64 toolchain (POSIX threads), from Debian's own
# source packages, into a prefix that is built once and then reused:
#
#     ${XDG_CACHE_HOME:-~/.cache}/nimbrel/win64-deps-<key>
#
# The key is a short hash of what decides the result: the source packages (versions and file hashes,
# which pin Debian's patch series), the patches we leave out, the flags, this script and the
# compiler (with the mingw-w64 runtime and zlib packages it builds against). A prefix whose stamp
# file exists (written last) is complete, and the script only prints its path. Otherwise it builds in
# a temporary directory (removed afterwards) and prints each library's time on stderr.
#
# The last line on stdout is the prefix. Needs what scripts/windows/install-deps.sh installs.
#
#     JOBS=2 (default)  parallel compile jobs; every compile runs under `nice -n 19`
set -euo pipefail
shopt -s inherit_errexit

readonly host=x86_64-w64-mingw32
readonly jobs=${JOBS:-2}
readonly cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/nimbrel"
readonly source_cache="$cache_root/win64-sources"
readonly script_path="$(readlink -f "${BASH_SOURCE[0]}")"

# What the libraries are built with. Each line goes into the key.
readonly cflags="-O2"
# No OpenGL: Nimbrel has no GL widget, and mingw's GL headers would otherwise switch it on.
readonly fox_configure=(--without-x --without-xft --enable-static --disable-shared --enable-release --with-opengl=no)
readonly openssl_configure=(mingw64 no-shared no-tests)
readonly curl_configure=(
    --enable-static --disable-shared --with-openssl --with-zlib
    --without-gnutls --without-mbedtls --without-wolfssl --without-bearssl --without-rustls
    --without-schannel --without-secure-transport --without-amissl
    --without-libpsl --without-brotli --without-zstd --without-libidn2 --without-winidn
    --without-librtmp --without-libssh2 --without-libssh --without-wolfssh --without-libgsasl
    --without-nghttp2 --without-nghttp3 --without-ngtcp2 --without-quiche --without-msh3
    --without-hyper --without-gssapi
    --without-ca-bundle --without-ca-path --without-ca-fallback
    --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp
    --disable-pop3 --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-smb
    --disable-manual --disable-pthreads --enable-threaded-resolver
)
# Debian builds these two into curl's GnuTLS and NSS flavours; ours is the OpenSSL one.
readonly curl_patches_left_out=(90_gnutls.patch 99_nss.patch)
readonly htmlcxx_sources=(ParserSax ParserDom Extensions Uri Node utils)
readonly htmlcxx_cxxflags="-O2 -std=gnu++17"
# gt_cv_func_printf_posix=yes (below) keeps libintl.h from renaming printf and its kin to libintl's
# own versions, which breaks std::printf in C++. Those would add positional arguments (%1$s), which
# mingw's printf lacks; Nimbrel's catalogues use none.
readonly intl_configure=(
    --enable-static --disable-shared --disable-java --disable-csharp --disable-libasprintf
    --disable-c++ --disable-openmp --without-libiconv-prefix --without-libintl-prefix
    --enable-threads=windows
)

export CC=$host-gcc-posix CXX=$host-g++-posix
export AR=$host-ar RANLIB=$host-ranlib NM=$host-nm STRIP=$host-strip
export RC=$host-windres WINDRES=$host-windres
export CFLAGS="$cflags" CXXFLAGS="$cflags"
# pkg-config sees only the libraries built here, never the system's Linux ones.
export PKG_CONFIG_PATH=""

note() { echo "build-deps (windows): $*" >&2; }

# Runs a build step quietly under the lowest priority, its output in $log; on failure shows the end.
step() {
    if ! nice -n 19 "$@" >>"$log" 2>&1; then
        note "failed: $* (last lines of $log follow)"
        tail -n 40 "$log" >&2
        return 1
    fi
}

# Newest first: the versions of a source package that the archive's index lists.
source_versions() {
    local v sorted=() i
    for v in $(apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -u); do
        # Insertion by Debian's own version order (a handful of versions at most).
        for ((i = ${#sorted[@]}; i > 0; i--)); do
            dpkg --compare-versions "${sorted[i - 1]}" le "$v" && break
            sorted[i]=${sorted[i - 1]}
        done
        sorted[i]=$v
    done
    for ((i = ${#sorted[@]} - 1; i >= 0; i--)); do echo "${sorted[i]}"; done
}

# `apt-get source --print-uris` lines of one version: URI, file name, size, SHA256:hash.
source_files() {
    apt-get source --print-uris -qq "$1=$2" 2>/dev/null | awk '{ print $2, $4 }' | sed 's/ SHA256:/ /'
}

# Picks the newest version of a source package whose needed files (a regular expression on the file
# name) are in the source cache or can be fetched; some mirrors lack the newest files an index
# lists. Prints "source package version file sha256..." for the key.
declare -A chosen
choose_source() {
    local package=$1 needed=$2 version files name sha ok
    mkdir -p "$source_cache"
    for version in $(source_versions "$package"); do
        files=$(source_files "$package" "$version" | grep -E "^($needed) " || true)
        [[ -n "$files" ]] || continue
        for attempt in cached fetched; do
            ok=1
            while read -r name sha; do
                [[ -f "$source_cache/$name" ]] &&
                    echo "$sha  $source_cache/$name" | sha256sum --quiet -c - 2>/dev/null || ok=0
            done <<<"$files"
            if ((ok)); then
                chosen[$package]=$version
                echo "source $package $version" $files
                return 0
            fi
            [[ $attempt == cached ]] || break
            (cd "$source_cache" && apt-get source --download-only -qq "$package=$version" >/dev/null 2>&1) || true
        done
        note "$package $version: not all files could be fetched; trying an older version"
    done
    note "no version of $package could be fetched (are deb-src lines set up? scripts/windows/install-deps.sh)"
    return 1
}

# Unpacks the orig tarball of the chosen version into $work and prints the directory it made.
unpack_orig() {
    local package=$1 upstream=${chosen[$1]%-*} tarballs dir
    tarballs=("$source_cache/${package}_${upstream#*:}.orig.tar."*[!c])
    dir=$(tar -tf "${tarballs[0]}" | awk -F/ 'NR == 1 { print $1 }')
    tar -xf "${tarballs[0]}" -C "$work"
    echo "$work/$dir"
}

# Adds Debian's packaging directory and applies its quilt series in order, but the patches named.
apply_debian_patches() {
    local package=$1 dir=$2 name options
    shift 2
    tar -xf "$source_cache/${package}_${chosen[$package]#*:}.debian.tar.xz" -C "$dir"
    while read -r name options; do
        [[ -z "$name" || "$name" == \#* ]] && continue
        if [[ " $* " == *" $name "* ]]; then
            echo "left out $name" >>"$log"
            continue
        fi
        echo "applying $name" >>"$log"
        # quilt's default is -p1; a series line may name its own level.
        step patch -d "$dir" -p1 $options --no-backup-if-mismatch -s -i "$dir/debian/patches/$name"
    done <"$dir/debian/patches/series"
}

build_openssl() {
    local dir
    dir=$(unpack_orig openssl)
    apply_debian_patches openssl "$dir"
    (
        cd "$dir"
        # OpenSSL's Configure takes the compilers from CC/AR/RANLIB/RC; its own flags follow ours.
        step ./Configure "${openssl_configure[@]}" --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl"
        step make -j"$jobs" build_libs
        step make install_dev
    )
}

build_curl() {
    local dir
    dir=$(unpack_orig curl)
    # Debian's build-file patches (configure.ac, Makefile.am) stay inert: curl's configure is made
    # with AM_MAINTAINER_MODE, so the shipped configure and Makefile.in are used as they are.
    apply_debian_patches curl "$dir" "${curl_patches_left_out[@]}"
    (
        cd "$dir"
        # OpenSSL's static libraries need Windows' socket, GDI and crypto libraries after them.
        step ./configure --host=$host --prefix="$prefix" "${curl_configure[@]}" \
            --with-openssl="$prefix" LIBS="-lws2_32 -lgdi32 -lcrypt32"
        step make -j"$jobs" -C lib
        step make -C lib install
        step make -C include install
        step make install-pkgconfigDATA install-binSCRIPTS
    )
}

build_fox() {
    local dir
    dir=$(unpack_orig fox1.6)
    (
        cd "$dir"
        step ./configure --host=$host --prefix="$prefix" "${fox_configure[@]}"
        step make -j"$jobs" -C src
        step make -C src install
        step make -C include install
        step make install-pkgconfigDATA
    )
    # Only static libraries live here, so the Windows libraries FOX needs belong to Libs; and an
    # application must see WIN32 (strict C++ does not define it, and FOX's FXID then differs).
    local pc="$prefix/lib/pkgconfig/fox.pc"
    sed -i -e 's/^Libs: \${FOX_LIBS}$/Libs: ${FOX_LIBS} ${X_BASE_LIBS} ${LIBS}/' \
        -e 's/^Libs.private:.*$//' -e 's/^Cflags: \(.*\)$/Cflags: \1 -DWIN32/' "$pc"
}

build_htmlcxx() {
    local dir unit objects=()
    dir=$(unpack_orig htmlcxx)
    apply_debian_patches htmlcxx "$dir"
    mkdir -p "$work/htmlcxx-objects" "$prefix/include/htmlcxx/html" "$prefix/lib/pkgconfig"
    # Only the HTML parser: the CSS parser and the charset converter (iconv) are not used.
    for unit in "${htmlcxx_sources[@]}"; do
        step $CXX $htmlcxx_cxxflags -c "$dir/html/$unit.cc" -o "$work/htmlcxx-objects/$unit.o"
        objects+=("$work/htmlcxx-objects/$unit.o")
    done
    rm -f "$prefix/lib/libhtmlcxx.a"
    step $AR rcs "$prefix/lib/libhtmlcxx.a" "${objects[@]}"
    cp "$dir"/html/*.h "$dir"/html/*.tcc "$prefix/include/htmlcxx/html/"
    cat >"$prefix/lib/pkgconfig/htmlcxx.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: htmlcxx
Description: html apis for c++ (the HTML parser only)
Version: ${chosen[htmlcxx]%-*}
Libs: -L\${libdir} -lhtmlcxx
Cflags: -I\${includedir}
EOF
}

build_libintl() {
    local dir
    dir=$(unpack_orig gettext)
    (
        # Unpatched: Debian's patched tree wants automake 1.16 to regenerate. No iconv exists for
        # mingw here and none is needed: gettext() returns UTF-8 catalogues' text as it is.
        cd "$dir/gettext-runtime"
        step ./configure --host=$host --prefix="$prefix" "${intl_configure[@]}" gt_cv_func_printf_posix=yes
        step make -j"$jobs" -C intl
        step make -C intl install
    )
    # On Windows libintl.h renames setlocale to libintl_setlocale (which also follows LC_MESSAGES);
    # C++ code that says std::setlocale then needs that name in std as well.
    local header="$prefix/include/libintl.h" seen
    seen=$(printf '#include <libintl.h>\nprintf\n' | $CC -E -P -I"$prefix/include" - | tail -n 1)
    if [[ "$(tail -n 1 "$header")" != '#endif /* libintl.h */' || "$seen" != printf ]]; then
        note "libintl.h is not what this script expects (printf becomes '$seen')"
        return 1
    fi
    sed -i '$d' "$header"
    cat >>"$header" <<'EOF'
/* C++ code says std::setlocale, which the macro above makes std::libintl_setlocale.  */
#if defined __cplusplus && defined setlocale
namespace std { using ::libintl_setlocale; }
#endif

#endif /* libintl.h */
EOF
}

timed() {
    local name=$1 started=$SECONDS
    log="$work/$name.log"
    note "building $name ${chosen[$2]} ..."
    "build_$name"
    note "$name ${chosen[$2]} built in $((SECONDS - started)) s"
}

main() {
    command -v "$CXX" >/dev/null || {
        note "$CXX is missing: run scripts/windows/install-deps.sh"
        exit 1
    }
    mkdir -p "$cache_root"
    # One build at a time per user: a second caller waits and then finds the prefix complete.
    exec 9>"$cache_root/win64-deps.lock"
    flock 9

    local material
    material=$(
        choose_source fox1.6 'fox1\.6_[^_]*\.orig\.tar\.[a-z0-9]+'
        choose_source openssl 'openssl_.*\.(orig\.tar\.[a-z0-9]+|debian\.tar\.xz)'
        choose_source curl 'curl_.*\.(orig\.tar\.[a-z0-9]+|debian\.tar\.xz)'
        choose_source htmlcxx 'htmlcxx_.*\.(orig\.tar\.[a-z0-9]+|debian\.tar\.xz)'
        choose_source gettext 'gettext_[^_]*\.orig\.tar\.[a-z0-9]+'
        echo "cflags $cflags"
        echo "fox ${fox_configure[*]}"
        echo "openssl ${openssl_configure[*]}"
        echo "curl ${curl_configure[*]} without ${curl_patches_left_out[*]}"
        echo "htmlcxx ${htmlcxx_sources[*]} $htmlcxx_cxxflags"
        echo "libintl ${intl_configure[*]} gt_cv_func_printf_posix=yes"
        sha256sum <"$script_path"
        $CXX --version | sed -n 1p
        $CC --version | sed -n 1p
        dpkg-query -W g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
    )
    # The chosen versions, again in this shell (the subshell above only printed them).
    local package version
    while read -r kind package version _; do
        if [[ "$kind" == source ]]; then chosen[$package]=$version; fi
    done <<<"$material"

    local key
    key=$(sha256sum <<<"$material" | cut -c1-12)
    prefix="$cache_root/win64-deps-$key"
    local stamp="$prefix/.complete"
    if [[ -f "$stamp" ]]; then
        note "up to date"
        echo "$prefix"
        return 0
    fi

    note "building into $prefix"
    rm -rf "$prefix"
    mkdir -p "$prefix"
    work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-win64-deps.XXXXXX")
    # A failed or interrupted build leaves neither its tree nor a half-filled prefix behind.
    trap 'rm -rf "$work"; [[ -f "$prefix/.complete" ]] || rm -rf "$prefix"' EXIT
    trap 'exit 130' INT TERM
    local started=$SECONDS

    timed htmlcxx htmlcxx
    timed libintl gettext
    timed openssl openssl
    timed curl curl
    timed fox fox1.6

    printf '%s\n' "$material" >"$prefix/key-material.txt"
    date -u +%Y-%m-%dT%H:%M:%SZ >"$stamp"
    note "all built in $((SECONDS - started)) s"
    echo "$prefix"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    main "$@"
fi
