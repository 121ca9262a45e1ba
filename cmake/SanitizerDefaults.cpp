// The address sanitizer's default options, built into every program of the sanitizer build (bw_sanitizer_defaults
// in Module.cmake); ASAN_OPTIONS still overrides them.
//
// intercept_tls_get_addr=0: the leak checker stops tracking, thread by thread, the thread-local blocks of the
// libraries loaded at run time (the GL driver and its shader compiler). When such a block starts 16 bytes into
// a page, g++ 12's runtime takes the 16 bytes before it for a header giving the block's true start and size;
// the block comes from the sanitizer's own allocator, so those bytes are that allocator's chunk header, and the
// leak checker's tracer scanned from 0x1049 for 96 GB and died of signal 11 at exit, after the test had
// passed. Which tests met it changed with every edit that moved an allocation, and with the environment.
// Leak checking loses nothing: those blocks are heap chunks reached from the thread's block vector, and scanned
// as such; our own thread-locals sit in the program's static TLS, scanned with each thread.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
