#include "ui/startup.h"

#include "engine/gui_hooks.h"
#include "engine/messages.h"
#include "engine/worker.h"
#include "io/computation_log.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Double_Window.H>

#include <pthread.h>

namespace {

void toolkit_lock() { Fl::lock(); }
void toolkit_unlock() { Fl::unlock(); }

} // namespace

void install_gui_hooks() {
    gui_hooks.lock = toolkit_lock;
    gui_hooks.unlock = toolkit_unlock;
}

void on_main_window_close(Fl_Widget*, void*) {
    announce_program_end();
    // This callback runs with the toolkit lock held. Release it before the
    // thread ends, so a worker that still reports can never wait on it forever.
    Fl::unlock();
    pthread_exit(nullptr);
}

void* gui_thread(void* args) {
    ProgramArguments* arguments = static_cast<ProgramArguments*>(args);
    Fl::scheme("plastic");
    Fl_Double_Window* window = new Fl_Double_Window(880, 649, "Tavelin");
    Fl_Browser* log_view = new Fl_Browser(15, 80, 715, 550, "Computation Log");
    log_view->align(FL_ALIGN_TOP_LEFT);
    log_view->labelsize(12);
    log_view->type(FL_MULTI_BROWSER);
    log_view->textfont(FL_COURIER);
    log_view->textsize(12);
    log_view->has_scrollbar(Fl_Browser_::VERTICAL_ALWAYS);
    window->end();
    window->resizable(log_view);
    install_computation_log(log_view);
    log_banner();
    install_gui_hooks();
    window->callback(on_main_window_close);
    window->show(arguments->argc, arguments->argv);
    Fl::lock();
    Fl::run();
    return nullptr;
}
