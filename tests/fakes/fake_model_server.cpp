#include "fakes/fake_model_server.hpp"

namespace fakes {

std::string FakeModelServer::base_url() const { return origin() + "/v1"; }

std::string closed_base_url() {
    FakeModelServer gone;
    return gone.base_url();
}

}  // namespace fakes
