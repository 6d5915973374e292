// Program entry: chooses the mode and runs it.
int main() { return 0; }
