// babylon-mmd's ES modules import each other without ".js"; node wants the
// extension.  This resolve hook retries such imports with it.
export async function resolve(specifier, context, next) {
    try {
        return await next(specifier, context);
    } catch (error) {
        if (error.code !== "ERR_MODULE_NOT_FOUND" || specifier.endsWith(".js")) throw error;
        return next(`${specifier}.js`, context);
    }
}
