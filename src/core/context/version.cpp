// Nothing else may live in this file: a program that links its own definition of kVersion
// must never need this object.
#include "context/product.hpp"

namespace vdh {

const std::string_view kVersion = VDH_VERSION;

}  // namespace vdh
