#include "selector/test_traits.hpp"

namespace selector {

bool isCheapAnywhere(const SimpleTest& test) {
  switch (traitsOf(test.kind).cheapAnywhere) {
    case When::Never: return false;
    case When::Always: return true;
    case When::OwnText: return test.own;
  }
  return false;
}

}  // namespace selector
