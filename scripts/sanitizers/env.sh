# Run-time options of the sanitizer builds (sourced by scripts/test.sh and scripts/fuzz.sh):
# the first finding stops the program with a report, leaks included. lsan.supp names the
# third-party leaks that are not ours to fix.
SANITIZER_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$SANITIZER_DIR/lsan.supp:print_suppressions=0
