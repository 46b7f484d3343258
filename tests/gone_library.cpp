// A shared library for the tests to leave out: what libraries made of this need is missing.
extern "C" int tunnel_test_gone() { return 0; }
