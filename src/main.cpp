#include "app/main_task.hpp"

int main(int argc, char** argv) {
    return corvane::app::run(argc, argv);
}
