// placeholder: implemented with the host's project model.
#include "testing/fixtures.h"
