/* Loads the library and resolves every name of the list (one a line) with dlsym.
 * usage: ExportCheck LIBRARY NAMES */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  void* library;
  FILE* names;
  char name[256];
  int count = 0;
  int missing = 0;
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY NAMES\n", argv[0]);
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  names = fopen(argv[2], "r");
  if (names == NULL) {
    fprintf(stderr, "cannot read %s\n", argv[2]);
    dlclose(library);
    return 1;
  }
  while (fgets(name, sizeof name, names) != NULL) {
    name[strcspn(name, "\r\n")] = '\0';
    if (name[0] == '\0') continue;
    ++count;
    if (dlsym(library, name) == NULL) {
      fprintf(stderr, "not resolved: %s\n", name);
      ++missing;
    }
  }
  fclose(names);
  dlclose(library);
  printf("%d names, %d not resolved\n", count, missing);
  return missing == 0 && count > 0 ? 0 : 1;
}
