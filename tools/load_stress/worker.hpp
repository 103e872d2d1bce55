#pragma once
// A worker process: N engines (one thread each) of this build load one
// domain, each load after releasing the domain from its engine (or, for
// "kept" engines, without), and log every load.
//
//   --worker --name NAME --log FILE --root PATH [--zorvik PATH] --folder PATH
//            [--engines N] [--keep K] [--cpus 0,1] [--user nobody]
//            (--start NS --until NS | --loads N | --commands)
//
// With --commands it reads lines from stdin and answers on stdout:
//   "load E"         engine E loads once; "done E ok|fail" when it returns
//   "hold E STEP"    engine E's next compilation that comes to file step STEP
//                    waits there ("held E STEP") until "release E"
//   "quit"           waits for the loads asked for and ends.

namespace load_stress {

int worker_main(int argc, char** argv);

} // namespace load_stress
