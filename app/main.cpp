#include "app/description.h"
#include "platform/dos/boot.h"

int main(int argc, char** argv) { return dos::Boot(argc, argv, app::Description()); }
