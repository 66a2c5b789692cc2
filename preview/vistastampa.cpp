#include "preview/vistastampa.h"

namespace pattario {

Tstampa* stampa = nullptr;

Tstampa::Tstampa() { set_title("Anteprima Pattario"); }

}  // namespace pattario
