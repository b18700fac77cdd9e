#!/bin/sh
# Checks that a module file exports exactly GetPluginFactory, InitDll and
# ExitDll, and (for a DLL) that it imports only system DLLs, none of the
# calls it must not make, and carries its version resource.
# Usage: check_exports.sh MODULE OBJDUMP
set -eu
module="$1"; objdump="$2"
expected="ExitDll GetPluginFactory InitDll"
case "$module" in
  *.dll)
    dump=$("$objdump" -p "$module")
    exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^[ \t]*\[/ {print $NF; next} t {t=0}' | sort | tr '\n' ' ' | sed 's/ $//')
    imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print $3}' | sort -u)
    for dll in $imports; do
      case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
        kernel32.dll|msvcrt.dll|ws2_32.dll|ole32.dll|winmm.dll|user32.dll|advapi32.dll|api-ms-win-*.dll|ucrtbase.dll) ;;
        *) echo "imports non-system DLL: $dll"; exit 1 ;;
      esac
    done
    # The timer resolution is the host's and the system's business: raising
    # it keeps the processor out of its power-saving states.
    for call in timeBeginPeriod timeEndPeriod; do
      if printf '%s\n' "$dump" | awk '/DLL Name:/ {t=1; next} t {print $NF}' | grep -qx "$call"; then
        echo "imports $call"; exit 1
      fi
    done
    # The version resource: its texts are stored as 16-bit strings.
    texts=$(strings -el "$module")
    for want in "CompanyName" "Halvorn Corporation" "FileDescription" "Halvorn KX Extension" "InternalName" \
                "ProductName" "OriginalFilename" "kx_extension.dll" "FileVersion" "ProductVersion" "1.0.0.14"; do
      if ! printf '%s\n' "$texts" | grep -qx "$want"; then
        echo "version resource lacks: $want"; exit 1
      fi
    done
    ;;
  *)
    exports=$("$objdump" -T "$module" | awk '$2 ~ /g/ && $4 != "*UND*" {print $NF}' | sort | tr '\n' ' ' | sed 's/ $//')
    ;;
esac
if [ "$exports" != "$expected" ]; then
  echo "exports: '$exports', expected: '$expected'"
  exit 1
fi
echo "exports: $exports"
