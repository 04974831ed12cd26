// The target that precompiles the shared headers for the executables that reuse them.
int main() { return 0; }
