// The core keeps the process-wide values.
App& App::get() { static App app; return app; }

QString companyName() { return App::get().VRASOEMP; }
