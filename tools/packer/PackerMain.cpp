// qvpack <folder> <package>: packs the plain files of the folder (subfolders and hidden files are left out) into
// a resource package. Write the package outside the folder, or it may pack a part of itself.
#include <windows.h>

#include <cstdio>

#include "common/ObjectFactory.h"
#include "common/IPackage.h"
#include "common/RefCounted.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: qvpack <folder> <package>\n");
        return 2;
    }
    Ref<IPackage> package(NewObject<IPackage>(ObjectTypePackage));
    if (!package || package->Build(argv[1], argv[2]) != 0) {
        fprintf(stderr, "qvpack: cannot pack %s into %s\n", argv[1], argv[2]);
        return 1;
    }
    // Read back what was written, so that a package the library would refuse is not shipped.
    if (package->Open(argv[2]) != 0) {
        fprintf(stderr, "qvpack: %s does not open\n", argv[2]);
        return 1;
    }
    package->Close();
    return 0;
}
