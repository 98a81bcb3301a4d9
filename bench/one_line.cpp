// The floor of a program's start: one line printed, as the programs print.
#include <iostream>

int main() {
  std::cout << "value 0.6931472\n";
  return 0;
}
