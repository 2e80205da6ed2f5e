#!/bin/sh
# scripts/test.sh in a copy of scripts/ whose install, build and fuzz steps are stand-ins and
# whose suites are small ctest folders: every stage runs even after one failed (its build or
# its tests), the summary tells each stage and ends with the summed test counts, and the exit
# code says whether all passed.
set -u
source=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# One tree per case: the real test.sh beside stand-ins that log what ran.
make_tree() { # folder
    mkdir -p "$1/scripts/sanitizers"
    cp "$source/scripts/test.sh" "$1/scripts/"
    printf '#!/bin/sh\nexit 0\n' >"$1/scripts/install-deps.sh"
    printf 'export STAND_IN_SANITIZERS=1\n' >"$1/scripts/sanitizers/env.sh"
    # build.sh: fails for the folder named in FAIL_BUILD, else writes a suite whose test
    # "bad" fails when FAIL_TEST names the folder.
    cat >"$1/scripts/build.sh" <<'EOF'
#!/bin/sh
dir=${BUILD_DIR:-build}
echo "build $dir $*" >>ran.log
[ "$dir" = "${FAIL_BUILD:-}" ] && { echo "stand-in build failed" >&2; exit 1; }
mkdir -p "$dir"
bad=true
[ "$dir" = "${FAIL_TEST:-}" ] && bad=false
cat >"$dir/CTestTestfile.cmake" <<END
add_test(good true)
add_test(other true)
add_test(bad $bad)
add_test(skipped sh -c "exit 77")
set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)
END
EOF
    cat >"$1/scripts/fuzz.sh" <<'EOF'
#!/bin/sh
echo fuzz >>ran.log
if [ "${FUZZ_STATUS:-0}" -ne 0 ]; then
    echo "fuzz: reader: FINDING; see the log" >&2
    exit "$FUZZ_STATUS"
fi
echo "fuzz: 3 harnesses, 25 s each, no findings"
EOF
    chmod +x "$1/scripts/"*.sh
}

# case name | environment | expected exit (0 or non-zero) | lines the summary must hold, "|"-separated
cases='all-pass||0|suite: passed: 3 passed, 0 failed, 1 skipped of 4 tests|sanitize: passed: 3 passed, 0 failed, 1 skipped of 4 tests|fuzz: passed: 3 harnesses, 25 s each, no findings
suite-test-fails|FAIL_TEST=build|1|suite: FAILED (exit 8): 2 passed, 1 failed, 1 skipped of 4 tests|sanitize: passed: 3 passed, 0 failed, 1 skipped of 4 tests|fuzz: passed: 3 harnesses, 25 s each, no findings|test: 1 of 3 stages failed
suite-build-fails|FAIL_BUILD=build|1|suite: FAILED (exit 1): the build failed, no test ran|sanitize: passed: 3 passed, 0 failed, 1 skipped of 4 tests|fuzz: passed: 3 harnesses, 25 s each, no findings
sanitize-build-fails|FAIL_BUILD=build-asan FUZZ_STATUS=1|1|suite: passed: 3 passed, 0 failed, 1 skipped of 4 tests|sanitize: FAILED (exit 1): the build failed, no test ran|fuzz: FAILED (exit 1): harnesses with findings: 1|test: 2 of 3 stages failed'
last_lines='all-pass|tests: 6 passed, 0 failed
suite-test-fails|tests: 5 passed, 1 failed
suite-build-fails|tests: 3 passed, 0 failed
sanitize-build-fails|tests: 3 passed, 0 failed'

echo "$cases" | while IFS='|' read -r name environment expected lines; do
    tree=$tmp/$name
    make_tree "$tree"
    (cd "$tree" && env $environment TEST_JOBS=2 scripts/test.sh >out.log 2>&1)
    status=$?
    if { [ "$expected" -eq 0 ] && [ $status -ne 0 ]; } || { [ "$expected" -ne 0 ] && [ $status -eq 0 ]; }; then
        echo "FAIL: $name: exit $status"
        cat "$tree/out.log"
        echo 1 >>"$tmp/failed"
    fi
    # Every stage ran, in order, whatever failed before it.
    ran=$(grep -o '^build [a-z-]*\|^fuzz' "$tree/ran.log" | tr '\n' ' ')
    [ "$ran" = "build build build build-asan fuzz " ] ||
        { echo "FAIL: $name: the steps that ran: $ran"; echo 1 >>"$tmp/failed"; }
    summary=$(sed -n '/^== test: summary$/,$p' "$tree/out.log")
    echo "$lines" | tr '|' '\n' | while read -r line; do
        echo "$summary" | grep -qxF "$line" || { echo "FAIL: $name: the summary lacks \"$line\""; echo 1 >>"$tmp/failed"; }
    done
    want=$(echo "$last_lines" | sed -n "s/^$name|//p")
    got=$(tail -n 1 "$tree/out.log")
    [ "$got" = "$want" ] || { echo "FAIL: $name: the last line is \"$got\", not \"$want\""; echo 1 >>"$tmp/failed"; }
    # ctest's own report stays in the output.
    grep -q 'tests failed out of 4' "$tree/out.log" || grep -q 'the build failed' "$tree/out.log" ||
        { echo "FAIL: $name: ctest's output is missing"; echo 1 >>"$tmp/failed"; }
    echo "$name: run"
done

# One stage alone: only that stage runs and is summed up.
tree=$tmp/one-stage
make_tree "$tree"
(cd "$tree" && TEST_JOBS=2 scripts/test.sh --stage sanitize >out.log 2>&1) || { echo "FAIL: --stage sanitize failed"; fail=1; }
[ "$(cat "$tree/ran.log")" = "build build-asan -DKFERROX_SANITIZE=address,undefined -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DKFERROX_BUILD_BENCH=OFF" ] ||
    { echo "FAIL: --stage sanitize ran: $(cat "$tree/ran.log")"; fail=1; }
[ "$(tail -n 1 "$tree/out.log")" = "tests: 3 passed, 0 failed" ] || { echo "FAIL: --stage sanitize ended: $(tail -n 1 "$tree/out.log")"; fail=1; }
grep -qF '+ ctest --test-dir build-asan --output-on-failure --parallel 2 --timeout 600 --repeat until-pass:2' "$tree/out.log" ||
    { echo "FAIL: the sanitizer stage does not show its ctest command"; fail=1; }
(cd "$tree" && scripts/test.sh --stage nosuch >/dev/null 2>&1)
[ $? -eq 2 ] || { echo "FAIL: an unknown stage is not a usage error"; fail=1; }

[ -f "$tmp/failed" ] && fail=1
[ $fail -eq 0 ] && echo "test command checked"
exit $fail
