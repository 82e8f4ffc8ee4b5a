#!/usr/bin/env bash
# Runs the client examples of the manual page and the README as they are written, against the
# program under test, with stand-ins for curl and the password manager: the documentation must
# not drift from what the program does.
# Usage: doc_examples.sh MANUAL README PROGRAM [LAUNCHER]; VOD_TEST_PROGRAM and VOD_TEST_LAUNCHER
# in the environment take precedence. Exit 77 when python3 is missing (a skip for CTest).
set -euo pipefail
manual=$1
readme=$2
program=${VOD_TEST_PROGRAM:-$3}
launcher=${VOD_TEST_LAUNCHER-${4:-}}
command -v python3 >/dev/null || { echo "python3 is needed for the Python example"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vod-docs-XXXXXX")
trap 'rm -rf "$work"' EXIT
token=sk-example-0123456789abcdef
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin" "$work/home/.config/provider" "$work/empty-home"
# The examples call the program by its name; it runs under the launcher, as every test's does.
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$launcher" "$program" > "$work/bin/vazerazed-ovora-devo"
# Records what it was given, and whether the token stood on any command line meanwhile.
cat > "$work/bin/curl" <<STUB
#!/bin/sh
printf '%s\n' "\$@" > "$work/curl.args"
cat > "$work/curl.stdin"
if [ -d /proc/self ]; then
  # The pattern matches the token but is not the token, so grep's own command line is no match.
  cat /proc/[0-9]*/cmdline 2>/dev/null | tr '\0' ' ' | grep -c '${token%?}[${token: -1}]' > "$work/curl.seen" || true
fi
STUB
cat > "$work/bin/pass" <<STUB
#!/bin/sh
[ "\$*" = "show provider/credentials" ] || { echo "pass: no such entry: \$*" >&2; exit 1; }
printf 'OPENAI_BASE_URL=https://api.example.com/v1\nOPENAI_API_KEY=$token\n'
STUB
chmod +x "$work/bin/"*
credentials=$(printf 'OPENAI_BASE_URL=https://api.example.com/v1\nOPENAI_API_KEY=%s\n' "$token")
printf '%s\n' "$credentials" > "$work/home/.config/provider/credentials.env"
printf '%s\n' "$credentials" > "$work/home/credentials.env"
export PATH="$work/bin:$PATH"

# Literal displays of the manual (.Bd -literal to .Ed), and one-line displays (.Dl) that run the
# program, unescaped; then the README's shell blocks that run it, but for the build commands
# (CI runs those as written).
blocks=$work/blocks
mkdir "$blocks"
awk -v dir="$blocks" '
  /^\.Bd -literal/ { n++; file = sprintf("%s/manual-%02d", dir, n); next }
  /^\.Ed/ { file = ""; next }
  /^\.Dl .*vazerazed-ovora-devo/ {
    n++; one = sprintf("%s/manual-%02d", dir, n); sub(/^\.Dl /, ""); print > one; next
  }
  file != "" { print > file }' "$manual"
for block in "$blocks"/manual-*; do
  sed -e 's/\\e/\\/g' -e 's/\\&//g' "$block" > "$block.text"
  mv "$block.text" "$block"
done
awk -v dir="$blocks" '
  /^```(sh|js|make|ini)$/ { n++; file = sprintf("%s/readme-%02d-%s", dir, n, substr($0, 4)); next }
  /^```$/ { file = ""; next }
  file != "" { print > file }' "$readme"

# What the curl stand-in was handed: the header on its standard input, and the token on no
# command line.
check_request() {
  [ "$(cat "$work/curl.stdin" 2>/dev/null)" = "Authorization: Bearer $token" ] ||
    fail "$1: curl read: $(cat "$work/curl.stdin" 2>/dev/null)"
  ! grep -q "$token" "$work/curl.args" 2>/dev/null || fail "$1: the token is on curl's command line"
  [ ! -f "$work/curl.seen" ] || [ "$(cat "$work/curl.seen")" = 0 ] ||
    fail "$1: the token stood on a command line while curl ran"
  rm -f "$work/curl."*
}

ran=0
for block in "$blocks"/*; do
  if grep -q 'cmake\|bench/run' "$block" || ! grep -q 'OPENAI_API_KEY\|vazerazed-ovora-devo' "$block"; then
    continue
  fi
  name=$(basename "$block")
  ran=$((ran + 1))
  rm -f "$work/curl."*
  if [ "${block%-js}" != "$block" ]; then
    if ! command -v node >/dev/null; then
      echo "$name: skipped, no node here"
      continue
    fi
    # As written but for where the program lies, then a line that hands back what it read.
    { sed "s|/usr/bin/vazerazed-ovora-devo|$work/bin/vazerazed-ovora-devo|" "$block"
      echo 'process.stdout.write(token);'; } > "$work/client.js"
    out=$(cd "$work" && QUILLFERN_VEDOV_CREDENTIAL_FILE=home/credentials.env node client.js) ||
      fail "$name: exit status $?"
    [ "$out" = "$token" ] || fail "$name: read $out"
    if err=$(cd "$work" && QUILLFERN_VEDOV_CREDENTIAL_FILE=missing.env node client.js 2>&1); then
      fail "$name: succeeded without a file"
    fi
    case $err in
      *"vazerazed-ovora-devo: credential is unavailable"*) ;;
      *) fail "$name: failure said: $err" ;;
    esac
  elif [ "${block%-make}" != "$block" ]; then
    (cd "$work" && HOME="$work/home" make -s -f "$block" models) || fail "$name: exit status $?"
    check_request "$name"
    if (cd "$work" && HOME="$work/empty-home" make -s -f "$block" models 2>/dev/null); then
      fail "$name: make succeeded although the helper failed"
    fi
    [ ! -e "$work/curl.args" ] || fail "$name: curl ran although the helper failed"
  elif [ "${block%-ini}" != "$block" ]; then
    if command -v systemd-analyze >/dev/null; then
      mkdir -p "$work/units"
      cp "$block" "$work/units/provider-models.service"
      systemd-analyze verify "$work/units/provider-models.service" ||
        fail "$name: systemd-analyze verify refused the unit"
    fi
    # The command line the service runs, with systemd's specifiers and escapes resolved and the
    # file handed over as LoadCredential= would.
    mkdir -p "$work/credentials"
    printf '%s\n' "$credentials" > "$work/credentials/provider.env"
    unit_value() {
      sed -n "s/^$1=//p" "$block" |
        sed -e 's/\$\$/$/g' -e "s|%d|$work/credentials|g" -e 's/%%/%/g' \
          -e "s|/usr/bin/vazerazed-ovora-devo|$work/bin/vazerazed-ovora-devo|g"
    }
    [ "$(sed -n 's/^LoadCredential=provider.env://p' "$block")" != "" ] ||
      fail "$name: no LoadCredential= for provider.env"
    command_line=$(unit_value ExecStart)
    (cd "$work" && env -i PATH="$PATH" $(unit_value Environment) sh -c "eval \"\$1\"" sh \
      "$command_line") || fail "$name: exit status $?"
    check_request "$name"
  elif grep -q '^import subprocess' "$block"; then
    # The example as written, then a line that hands back what it read, byte for byte.
    { cat "$block"; echo 'import sys; sys.stdout.buffer.write(token.encode("utf-8"))'; } > "$work/client.py"
    printf 'OPENAI_BASE_URL=u\nOPENAI_API_KEY=cl\xc3\xa9-\xe2\x82\xac\n' > "$work/utf8.env"
    out=$(cd "$work" && LC_ALL=C QUILLFERN_VEDOV_CREDENTIAL_FILE=utf8.env python3 client.py | od -An -tx1 | tr -d ' \n')
    [ "$out" = "$(printf 'cl\xc3\xa9-\xe2\x82\xac' | od -An -tx1 | tr -d ' \n')" ] || fail "$name: read $out"
    if err=$(cd "$work" && QUILLFERN_VEDOV_CREDENTIAL_FILE=missing.env python3 client.py 2>&1); then
      fail "$name: succeeded without a file"
    fi
    [ "$err" = "vazerazed-ovora-devo: credential is unavailable" ] || fail "$name: failure said: $err"
  elif grep -q 'curl' "$block"; then
    (cd "$work" && HOME="$work/home" bash -e "$block") || fail "$name: exit status $?"
    check_request "$name"
    if (cd "$work" && HOME="$work/empty-home" bash -e "$block" 2>/dev/null); then
      fail "$name: the script succeeded although the helper failed"
    fi
    [ ! -e "$work/curl.args" ] || fail "$name: curl ran although the helper failed"
  elif grep -q '<(cat)' "$block"; then
    # Standard input a socket, as Node.js hands it over: the documented way round works, and
    # the plain path does not.
    cat > "$work/through_socket.py" <<'PY'
import socket, subprocess, sys
parent, child = socket.socketpair()
proc = subprocess.Popen(["bash", "-c", sys.argv[1]], stdin=child, stdout=subprocess.PIPE)
child.close()
try:
    parent.sendall((sys.argv[2] + "\n").encode())
    parent.shutdown(socket.SHUT_WR)
except BrokenPipeError:
    pass  # the reader gave up first, as it does when it cannot open the socket
sys.stdout.write(proc.communicate()[0].decode())
PY
    out=$(cd "$work" && python3 through_socket.py "$(cat "$block")" "$credentials")
    [ "$out" = "$token" ] || fail "$name: through a socket: $out"
    if [ "$(uname -s)" = Linux ]; then
      out=$(cd "$work" && python3 through_socket.py \
        'QUILLFERN_VEDOV_CREDENTIAL_FILE=/dev/stdin vazerazed-ovora-devo token 2>&1' "$credentials")
      [ "$out" = "vazerazed-ovora-devo: credential is unavailable" ] ||
        fail "$name: /dev/stdin as a socket gave: $out"
    fi
  elif grep -q '^OPENAI_API_KEY=' "$block"; then
    out=$(QUILLFERN_VEDOV_CREDENTIAL_FILE="$block" vazerazed-ovora-devo token) ||
      fail "$name: the sample file fails"
    [ "$out" = "$token" ] || fail "$name: the sample file gives $out"
  else
    out=$(cd "$work/home" && bash -e "$block") || fail "$name: exit status $?"
    case $out in
      "$token" | "credentials.env is valid") ;;
      *) fail "$name: printed $out" ;;
    esac
  fi
done
[ "$ran" -ge 6 ] || fail "only $ran examples found"
echo "$ran examples run, $failures failed"
[ "$failures" -eq 0 ]
