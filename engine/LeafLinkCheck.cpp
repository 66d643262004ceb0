// Linked with every object of one engine leaf (see engine/CMakeLists.txt): the program does nothing, its
// link is the check that the leaf's own dependency list is complete.
int main() {
    return 0;
}
