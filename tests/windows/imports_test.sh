#!/bin/sh
# reljoin.exe runs alone: it takes functions only from the DLLs that every
# Windows has, none from the compiler's own (libstdc++, libgcc,
# libwinpthread), which would have to lie beside it.
#   tests/windows/imports_test.sh OBJDUMP PROGRAM.exe
set -eu
dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "dll_imports: $2 imports no DLL at all?" >&2; exit 1; }
# The names go on one line, split where objdump broke them.
if printf '%s\n' "$dlls" | grep -qi '^lib'; then
  # shellcheck disable=SC2086
  echo "dll_imports: $2 needs the compiler's DLLs:" $dlls >&2
  exit 1
fi
# shellcheck disable=SC2086
echo "dll_imports: ok:" $dlls
