#!/bin/sh
# Installs the build tree into temporary prefixes (it builds nothing of the
# library) and uses the installation as a host would: its layout, a C99 host
# built with pkg-config, a C++17 host built with find_package, both run with
# empty engine options over a short English text, a plug-in dropped into the
# installation's lib/, and an installation without its data; the class
# wrapper's host is built with pkg-config too. Exit 77
# (skipped; under CI failed) after the layout and build checks when the
# English data were not made (scripts/make-english.sh).
# Usage: check-install.sh BUILD SOURCE CMAKE GENERATOR CC CXX PLUGIN
set -u
build="$1" source="$2" cmake="$3" generator="$4" cc="$5" cxx="$6" plugin="$7"
# The installation alone must tell the engine where things are.
unset VELMOR_ROOT VELMOR_ZORVIK VELMOR_PLUGIN_DIR
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }
quietly() { # quietly COMMAND...: its output only when it fails
  "$@" > "$tmp/out" 2>&1 || { cat "$tmp/out"; return 1; }
}
finish() {
  [ "$failed" = 0 ] || exit 1
  echo "installation: all checks passed"
  exit 0
}

# DESTDIR: files land under it, the package files name the prefix alone.
stage="$tmp/stage"
DESTDIR="$stage" quietly "$cmake" --install "$build" --prefix /opt/velmor --component library ||
  fail "install with DESTDIR"
[ "$(ls "$stage")" = opt ] || fail "DESTDIR holds more than the prefix: $(ls "$stage")"
grep -qx 'prefix=/opt/velmor' "$stage/opt/velmor/lib/pkgconfig/velmor.pc" ||
  fail "velmor.pc does not name the prefix /opt/velmor"
[ -e "$stage/opt/velmor/zorvik" ] && fail "component library installs the data"

# The full installation.
prefix="$tmp/velmor"
quietly "$cmake" --install "$build" --prefix "$prefix" || { fail "install"; finish; }
unexpected="$(cd "$prefix" && find . ! -type d | sort | grep -Ev \
  -e '^\./bin/velmor-analyze$' \
  -e '^\./include/(nox_[a-z_]+\.h|velmor_[a-z_]+\.(h|hpp))$' \
  -e '^\./lib/libvelmor\.so(\.[0-9]+)*$' \
  -e '^\./lib/pkgconfig/velmor(-wrapper)?\.pc$' \
  -e '^\./lib/cmake/velmor/velmor(Config|ConfigVersion|Targets|Targets-[a-z]+)\.cmake$' \
  -e '^\./zorvik/[^/]+$')"
[ -z "$unexpected" ] || fail "installed but not expected: $unexpected"
for header in "$source"/include/*; do
  cmp -s "$header" "$prefix/include/$(basename "$header")" || fail "header $(basename "$header") not installed"
done
soname="$(objdump -p "$prefix/lib/libvelmor.so" | awk '$1 == "SONAME" { print $2 }')"
echo "$soname" | grep -Eqx 'libvelmor\.so\.[0-9]+' || fail "SONAME '$soname' has no version"
[ -L "$prefix/lib/libvelmor.so" ] && [ -L "$prefix/lib/$soname" ] ||
  fail "libvelmor.so and $soname are not links to the versioned file"
objdump -p "$prefix/bin/velmor-analyze" | grep -Eq 'R(UN)?PATH +\$ORIGIN/\.\./lib$' ||
  fail "velmor-analyze does not find the library beside its folder"
objdump -p "$prefix/lib/libvelmor.so" "$prefix/bin/velmor-analyze" | grep -F "$build" &&
  fail "installed files name the build tree"

# A C99 host built with pkg-config: the example's sources.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags="$(pkg-config --cflags --libs velmor)" || fail "pkg-config does not know velmor"
examples="$source/examples"
# shellcheck disable=SC2086 # the flags are words
quietly "$cc" -std=c99 -pedantic -Wall -Wextra -Werror "$examples/velmor_analyze.c" "$examples/json_text.c" \
  "$examples/messages.c" "$examples/result_table.c" -o "$tmp/c-host" \
  $flags -Wl,-rpath,"$prefix/lib" || fail "C99 host with pkg-config"
# The class wrapper's host with pkg-config: velmor-wrapper brings
# nlohmann_json.
# shellcheck disable=SC2046 # the flags are words
quietly "$cxx" -std=c++17 -pedantic -Wall -Wextra -Werror "$source/tests/install/host/wrapper_host.cpp" \
  -o "$tmp/wrapper-pc-host" $(pkg-config --cflags --libs velmor-wrapper) -Wl,-rpath,"$prefix/lib" ||
  fail "C++17 host of the class wrapper with pkg-config"
pkg-config --print-requires velmor-wrapper | grep -q '^nlohmann_json' ||
  fail "velmor-wrapper.pc does not require nlohmann_json"
# A C++17 host of the class wrapper built with find_package. Of another
# configuration than the installation's, as hosts are, but without the
# optimiser, which would double the test's compile time and checks nothing
# of the installation.
quietly "$cmake" -S "$source/tests/install/host" -B "$tmp/host-build" -G "$generator" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG &&
  quietly "$cmake" --build "$tmp/host-build" || fail "C++17 host with find_package"
wrapper="$tmp/host-build/wrapper-host"
for host in "$tmp/c-host" "$wrapper" "$tmp/wrapper-pc-host"; do
  [ -x "$host" ] || continue
  ldd "$host" | grep -Fq "=> $prefix/lib/$soname" || fail "$host does not load the installed library"
done

if [ ! -f "$build/languages/english.language" ]; then
  [ "$failed" = 0 ] || exit 1
  . "$source/tests/support/set_up_data.sh"
  set_up_missing "no English data in $build/languages (scripts/make-english.sh makes it);" \
                 "the layout and the hosts' builds passed"
fi
[ -f "$prefix/zorvik/english.language" ] || { fail "no English data in $prefix/zorvik"; finish; }

# Empty engine options: the engine finds the root from the library's folder
# and the data in zorvik there.
for host in "$prefix/bin/velmor-analyze" "$tmp/c-host"; do
  [ -x "$host" ] && { quietly sh "$source/examples/check-example.sh" "$host" "$prefix/zorvik" own ||
    fail "$host over the installation's own data"; }
done
[ -x "$wrapper" ] || finish
text='The dog barked.'
"$wrapper" "$text" > "$tmp/wrapper" 2>&1
grep -qx 'sentences 1' "$tmp/wrapper" && grep -qx 'dog dog Nn-Sg' "$tmp/wrapper" ||
  { fail "the class wrapper's host over the installation"; cat "$tmp/wrapper"; }

# A plug-in dropped into the installation's lib/ loads by its name: its
# open-document hook refuses the document, which so has no sentences.
hook='open_document=::hooks::m::answer_false'
"$wrapper" "$text" "$hook" > "$tmp/no-plugin" 2>&1
grep -qx 'sentences 1' "$tmp/no-plugin" || { fail "a hook of a missing plug-in"; cat "$tmp/no-plugin"; }
cp "$plugin" "$prefix/lib/hooks.so"
"$wrapper" "$text" "$hook" > "$tmp/plugin" 2>&1
grep -qx 'sentences 0' "$tmp/plugin" || { fail "plug-in hooks.so in $prefix/lib"; cat "$tmp/plugin"; }

# Without the data component the engine's own error tells what is missing.
bare="$tmp/bare"
quietly "$cmake" --install "$build" --prefix "$bare" --component library || fail "install without data"
if printf '%s' "$text" | "$bare/bin/velmor-analyze" > "$tmp/bare-out" 2> "$tmp/bare-err"; then
  fail "an installation without data analyses English"
fi
grep -q 'english' "$tmp/bare-err" || { fail "no clear error without data"; cat "$tmp/bare-err"; }
finish
