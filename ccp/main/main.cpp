// orvell: the program's entry.
#include <cstdio>

int main() {
    std::fputs("orvell: Der Befehlsprozessor ist noch nicht fertig.\n", stderr);
    return 2;
}
